#include "pc/machine.h"

#include <time.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

#include "pc/frame_ring.h"
#include "pc/key_queue.h"
#include "pc/program_exit.h"
#include "pc/run_control.h"

namespace pc {
namespace {

Machine* g_machine = nullptr;
const InlineHost* g_inline_host = nullptr;

constexpr std::int64_t kDotsPerLine = 800;
constexpr std::int64_t kDotsPerFrame = 449 * kDotsPerLine;  // 359200 at 25.175 MHz
constexpr std::int64_t kRetraceFirstLine = 412;
constexpr std::int64_t kRetraceLines = 2;

// ns of dot d at 25.175 MHz: d * 1e9 / 25175000 = d * 40000 / 1007
std::int64_t DotTime(std::int64_t dot) { return dot * 40000 / 1007; }

}  // namespace

Machine& Pc() { return *g_machine; }
Machine* SetCurrentMachine(Machine* machine) { return std::exchange(g_machine, machine); }
void SetInlineHost(const InlineHost* host) { g_inline_host = host; }

Machine::Machine(MachineState* state, HostLink* link)
    : s_(state),
      link_(link),
      cost_(&ProfileFor(state->config.speed)),
      script_(state->config.keys, state->keyboard),
      busy_mark_ns_(state->clock.now_ns) {}

std::int64_t Machine::RetraceStart(std::uint64_t frame) {
  return DotTime(static_cast<std::int64_t>(frame) * kDotsPerFrame + kRetraceFirstLine * kDotsPerLine);
}

std::int64_t Machine::RetraceEnd(std::uint64_t frame) {
  return DotTime(static_cast<std::int64_t>(frame) * kDotsPerFrame +
                 (kRetraceFirstLine + kRetraceLines) * kDotsPerLine);
}

// The PIT's channel 0 divides 1,193,182 Hz by 65536: 18.2065 ticks a second.
std::int64_t Machine::TickTime(std::uint64_t tick) {
  __extension__ typedef __int128 Wide;  // tick * 65536e9 outgrows 64 bits after four hours
  return static_cast<std::int64_t>(static_cast<Wide>(tick) * 65536 * 1000000000 / 1193182);
}

bool Machine::InRetrace() {
  // Busy retrace polls call this some 3 million times a virtual second.
  const std::uint64_t f = s_->clock.frames;
  if (f == 0) return false;
  if (retrace_end_frame_ != f) {
    retrace_end_frame_ = f;
    last_retrace_end_ns_ = RetraceEnd(f - 1);
  }
  return s_->clock.now_ns < last_retrace_end_ns_;
}

std::int64_t Machine::NextChange(bool polls_autoplay) {
  // The event times RunFor keeps are current after every step; recompute only if not.
  const ClockState& c = s_->clock;
  const std::int64_t retrace = event_frame_ == c.frames ? next_retrace_ns_ : RetraceStart(c.frames);
  const std::int64_t tick = event_tick_ == c.ticks ? next_tick_ns_ : TickTime(c.ticks + 1);
  std::int64_t next = std::min({retrace, tick, NextScriptKeyTime()});
  if (InRetrace()) next = std::min(next, last_retrace_end_ns_);
  // An autoplay key comes at the first poll after it is due, once a scene
  // runs with no key queued; unseen, with the run-up's autoplay (dos/keyboard.cpp).
  const std::int64_t after =
      link_->unseen.load(std::memory_order_relaxed) ? s_->config.runup_autoplay_ns : s_->config.autoplay_ns;
  if (polls_autoplay && after > 0 && link_->scene[0] && !KeyQueue(s_->keyboard).Queued())
    next = std::min(next, s_->keyboard.autoplay_since_ns + after);  // or now, if overdue
  if (polls_autoplay && SkipKeyDue(*this)) next = std::min(next, s_->clock.now_ns);  // a skipped scene's Esc
  return next;
}

std::int64_t Machine::SkipQuietPasses(std::int64_t pass_ns, bool polls_autoplay) {
  // With the max profile a pass costs nothing and time follows the wall clock.
  if (!skip_quiet_passes_ || pass_ns <= 0 || s_->config.speed == Speed::kMax) return 0;
  const std::int64_t passes = (NextChange(polls_autoplay) - s_->clock.now_ns - 1) / pass_ns;
  if (passes <= 0) return 0;
  Advance(passes * pass_ns);  // no event falls inside: one step is the same as many
  return passes;
}

std::int64_t Machine::WallNow() const {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Machine::CheckQuit() {
  const int code = link_->quit.load(std::memory_order_relaxed);
  if (code && !std::uncaught_exceptions()) throw ProgramExit{code};
}

void Machine::FollowWallClock() {
  const std::int64_t wall = WallNow() - s_->clock.wall_epoch_ns + max_offset_ns_;
  if (wall > s_->clock.now_ns) s_->clock.now_ns = wall;
}

// Time passes only inside Advance, Wait and Poll, and events (a tick
// procedure's own work) nest inside them: each credits the time since the
// last mark to what was running, and hands back to it when done.
bool Machine::Settle(bool working) {
  const std::int64_t now = s_->clock.now_ns;
  if (working_) s_->clock.busy_ns += now - busy_mark_ns_;
  busy_mark_ns_ = now;
  const bool was = working_;
  working_ = working;
  return was;
}

void Machine::Advance(std::int64_t ns) { Charged(ns, true); }
void Machine::Poll(std::int64_t ns) { Charged(ns, false); }

void Machine::Charged(std::int64_t ns, bool working) {
  CheckQuit();
  if (s_->config.speed == Speed::kMax) {
    FollowWallClock();
    ns = 0;
  }
  const bool outer = Settle(working);
  RunFor(ns);
  Settle(outer);
}

void Machine::Wait(std::int64_t ns) {
  CheckQuit();
  if (s_->config.speed == Speed::kMax) {
    FollowWallClock();
    if (!Paced()) max_offset_ns_ += ns;
  }
  const bool outer = Settle(false);
  RunFor(ns);
  Settle(outer);
}

bool Machine::Paced() const {
  return s_->config.realtime && !link_->unseen.load(std::memory_order_relaxed);
}

void Machine::ShowFromHere() {
  // The wall clock starts now: real time is held from this frame on, not
  // from power-on.
  s_->clock.wall_epoch_ns = WallNow() - s_->clock.now_ns + max_offset_ns_;
  link_->unseen.store(false, std::memory_order_release);
}

void Machine::HoldToWallClock() {
  if (!Paced() && !g_inline_host) return;
  // The only pacing of a real-time show: the window presents each frame as
  // it comes, so a retrace waits for its own wall-clock moment. Other steps
  // read the wall clock once a virtual millisecond and sleep only when more
  // than 20 ms ahead, which a retrace comes before: what they do shows only
  // at a retrace, and a sleep in the middle of a frame is a wakeup nobody sees.
  const bool retrace_due = Paced() && s_->clock.now_ns == next_retrace_ns_;
  if (!retrace_due && s_->clock.now_ns - last_hold_ns_ < 1000000) return;
  last_hold_ns_ = s_->clock.now_ns;
  if (g_inline_host) {
    g_inline_host->poll();  // the page gets its turn and feeds keys in
    CheckQuit();
  }
  if (!Paced() || FollowHostHold()) return;
  const std::int64_t slack = retrace_due ? 0 : 20000000;  // ns
  // Sleep while virtual time is ahead by more than that, in slices that
  // notice a quit request.
  for (;;) {
    const std::int64_t ahead = s_->clock.now_ns - (WallNow() - s_->clock.wall_epoch_ns);
    if (ahead <= slack) return;
    const std::int64_t slice = std::min<std::int64_t>(ahead, 20000000);
    if (g_inline_host) {
      g_inline_host->sleep(slice);
    } else {
      timespec ts{0, static_cast<long>(slice)};
      nanosleep(&ts, nullptr);
    }
    CheckQuit();
  }
}

// The window's fast-forward (pc/run_control.h), and pacing afresh after it
// or a pause (which HoldIfPaused holds). Returns true while fast-forwarding:
// no pacing at all.
bool Machine::FollowHostHold() {
  HostLink& link = *link_;
  ClockState& clock = s_->clock;
  if (link.unpaced.load(std::memory_order_relaxed)) {
    clock.off_wall_clock = true;
    return true;
  }
  if (clock.off_wall_clock) {
    // Virtual time goes on from where it stood, not from where the wall clock went.
    clock.wall_epoch_ns = WallNow() - clock.now_ns;
    clock.off_wall_clock = false;
  }
  return false;
}

std::int64_t Machine::NextScriptKeyTime() const { return script_.NextTime(); }

// The clock stops at every event on the way, so each runs at its own time;
// a tick procedure's own waits come on top of the interrupted work, as an
// interrupt's do.
void Machine::RunFor(std::int64_t ns) {
  std::int64_t remaining = ns;
  for (;;) {
    // Every charged step comes through here: the event times are kept, not
    // recomputed, until their counters move.
    if (event_frame_ != s_->clock.frames) {
      event_frame_ = s_->clock.frames;
      next_retrace_ns_ = RetraceStart(event_frame_);
    }
    if (event_tick_ != s_->clock.ticks) {
      event_tick_ = s_->clock.ticks;
      next_tick_ns_ = TickTime(event_tick_ + 1);
    }
    const std::int64_t retrace = next_retrace_ns_;
    const std::int64_t tick = next_tick_ns_;
    const std::int64_t key = NextScriptKeyTime();
    const std::int64_t next = std::min({retrace, tick, key});
    std::int64_t& now = s_->clock.now_ns;
    if (next > now + remaining) {
      now += remaining;
      HoldToWallClock();
      return;
    }
    if (next > now) {
      remaining -= next - now;
      now = next;
    }
    HoldToWallClock();  // each event at its wall-clock moment, not in a burst after a long wait
    if (next == retrace) {
      OnRetrace();
      ++s_->clock.frames;
      HoldIfPaused();
    } else if (next == tick) {
      ++s_->clock.ticks;
      RunTick();
    } else {
      script_.DeliverNext();
    }
  }
}

void Machine::OnRetrace() {
  HostLink& link = *link_;
  Settle(working_);
  const std::int64_t busy_ns = s_->clock.busy_ns - s_->clock.busy_at_retrace_ns;
  s_->clock.busy_at_retrace_ns = s_->clock.busy_ns;
  if (!link.wants_frames.load(std::memory_order_acquire) || link.unseen.load(std::memory_order_relaxed)) {
    s_->speaker.pending = 0;
    s_->vga.dac.ClearWritten();
    return;
  }
  FramePacket* slot = FreeFrameSlot(link);
  if (!slot) {
    CheckQuit();
    return;  // ending already (a destructor on the way out): the frame is not wanted
  }
  FramePacket& packet = *slot;
  packet.number = s_->clock.frames;
  packet.time_ns = RetraceStart(s_->clock.frames);
  packet.sound = s_->sound;
  packet.speaker_events = s_->speaker.pending;
  std::memcpy(packet.events, s_->speaker.events, sizeof(SpeakerEvent) * s_->speaker.pending);
  s_->speaker.pending = 0;
  Scanout(s_->vga, s_->clock.frames, &packet.frame);
  const std::uint32_t every = link.memory_every.load(std::memory_order_relaxed);
  // Paused, every frame carries video memory, wanted or not yet: F2 shows the panel of the frame on screen.
  const bool paused = link.paused.load(std::memory_order_relaxed);
  const bool memory = (every && s_->clock.frames % every == 0) || paused;
  RecordXray(busy_ns, every, memory, &packet.xray);
  SendFrame(link);
  if (g_inline_host) g_inline_host->frame();
}

// Paused, the machine stops right after a retrace, so the frame on screen is
// the one it stands at, with its video memory (the x-ray panel can be drawn
// at once); a frame step lets exactly one more through.
void Machine::HoldIfPaused() {
  if (!Paced() || !HoldWhilePaused(*link_)) return;
  s_->clock.off_wall_clock = true;
  CheckQuit();
}

void Machine::RunTick() { timer_.Fire(); }

void Machine::RecordXray(std::int64_t busy_ns, bool wanted, bool with_memory, XraySnapshot* out) {
  Vga& vga = s_->vga;
  for (int i = 0; i < Crtc::kRegisters; ++i) out->crtc[i] = vga.crtc.reg(i);
  for (int i = 0; i < Sequencer::kRegisters; ++i) out->sequencer[i] = vga.sequencer.reg(i);
  for (int i = 0; i < GraphicsController::kRegisters; ++i) out->graphics[i] = vga.graphics.reg(i);
  for (int i = 0; i < AttributeController::kRegisters; ++i) out->attribute[i] = vga.attribute.reg(i);
  out->video_enabled = vga.attribute.VideoEnabled();
  out->chained = vga.memory.chained();
  out->bios_mode = static_cast<std::uint8_t>(vga.bios.mode);
  std::memcpy(out->palette_written, vga.dac.Written(), sizeof out->palette_written);
  if (!wanted || with_memory) vga.dac.ClearWritten();
  out->busy_ns = busy_ns;
  static_assert(sizeof out->program == sizeof link_->program && sizeof out->scene == sizeof link_->scene);
  std::memcpy(out->program, link_->program, sizeof out->program);
  std::memcpy(out->scene, link_->scene, sizeof out->scene);
  out->has_memory = with_memory;
  if (!with_memory) return;
  vga.memory.CopyPlanes(out->planes);
  if (vga.GraphicsMode()) return;
  // Text mode keeps the page it shows apart from the planes (TextScreen).
  // The copy holds it where the card does: each cell at an even offset,
  // its character in plane 0 and its attribute in plane 1.
  for (int i = 0; i < TextScreen::kColumns * TextScreen::kRows; ++i) {
    const TextCell& cell = vga.text.at(i % TextScreen::kColumns, i / TextScreen::kColumns);
    out->planes[2 * i] = cell.ch;
    out->planes[VgaMemory::kPlaneSize + 2 * i] = cell.attr;
  }
}

}  // namespace pc
