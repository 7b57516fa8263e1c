#include "pc/machine.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <utility>

#include "pc/program_exit.h"

namespace platform {
namespace {

Machine* g_machine = nullptr;

constexpr std::int64_t kDotsPerLine = 800;
constexpr std::int64_t kDotsPerFrame = 449 * kDotsPerLine;  // 359200 at 25.175 MHz
constexpr std::int64_t kRetraceFirstLine = 412;
constexpr std::int64_t kRetraceLines = 2;

// ns of dot d at 25.175 MHz: d * 1e9 / 25175000 = d * 40000 / 1007
std::int64_t DotTime(std::int64_t dot) { return dot * 40000 / 1007; }

}  // namespace

Machine& Pc() { return *g_machine; }
Machine* SetCurrentMachine(Machine* machine) { return std::exchange(g_machine, machine); }

Machine::Machine(MachineState* state)
    : s_(state), cost_(&ProfileFor(state->config.speed)), script_(state->config.keys, state->keyboard) {}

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

std::int64_t Machine::WallNow() const {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Machine::CheckQuit() {
  const int code = s_->link.quit.load(std::memory_order_relaxed);
  if (code && !std::uncaught_exceptions()) throw ProgramExit{code};
}

void Machine::FollowWallClock() {
  const std::int64_t wall = WallNow() - s_->clock.wall_epoch_ns + max_offset_ns_;
  if (wall > s_->clock.now_ns) s_->clock.now_ns = wall;
}

void Machine::Advance(std::int64_t ns) {
  CheckQuit();
  if (s_->config.speed == Speed::kMax) {
    FollowWallClock();
    ns = 0;
  }
  RunFor(ns);
}

void Machine::Wait(std::int64_t ns) {
  CheckQuit();
  if (s_->config.speed == Speed::kMax) {
    FollowWallClock();
    if (!Paced()) max_offset_ns_ += ns;
  }
  RunFor(ns);
}

bool Machine::Paced() const {
  return s_->config.realtime && !s_->link.unseen.load(std::memory_order_relaxed);
}

void Machine::ShowFromHere() {
  // The wall clock starts now: real time is held from this frame on, not
  // from power-on.
  s_->clock.wall_epoch_ns = WallNow() - s_->clock.now_ns + max_offset_ns_;
  s_->link.unseen.store(false, std::memory_order_release);
}

void Machine::HoldToWallClock() {
  if (!Paced()) return;
  // The only pacing of a real-time show: the window presents each frame as
  // it comes, so a retrace waits for its own wall-clock moment. Other steps
  // read the wall clock once a virtual millisecond and may run 2 ms ahead.
  const bool retrace_due = s_->clock.now_ns == next_retrace_ns_;
  if (!retrace_due && s_->clock.now_ns - last_hold_ns_ < 1000000) return;
  last_hold_ns_ = s_->clock.now_ns;
  const std::int64_t slack = retrace_due ? 0 : 2000000;  // ns
  // Sleep while virtual time is ahead by more than that, in slices that
  // notice a quit request.
  for (;;) {
    const std::int64_t ahead = s_->clock.now_ns - (WallNow() - s_->clock.wall_epoch_ns);
    if (ahead <= slack) return;
    const std::int64_t slice = std::min<std::int64_t>(ahead, 20000000);
    timespec ts{0, static_cast<long>(slice)};
    nanosleep(&ts, nullptr);
    CheckQuit();
  }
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
    } else if (next == tick) {
      ++s_->clock.ticks;
      RunTick();
    } else {
      script_.DeliverNext();
    }
  }
}

void Machine::OnRetrace() {
  HostLink& link = s_->link;
  if (!link.wants_frames.load(std::memory_order_acquire) || link.unseen.load(std::memory_order_relaxed)) {
    s_->speaker.pending = 0;
    return;
  }
  // Wait for a free slot: a slow host (the recorder) holds the show back
  // instead of losing a frame. A host that stopped taking frames must not
  // hold it forever: the wait looks at the quit flag every 20 ms.
  for (;;) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_nsec += 20000000;
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_nsec -= 1000000000;
      ++deadline.tv_sec;
    }
    if (sem_clockwait(&link.free_slots, CLOCK_MONOTONIC, &deadline) == 0) break;
    if (errno != EINTR && errno != ETIMEDOUT) return;
    if (link.quit.load(std::memory_order_relaxed)) {
      CheckQuit();
      return;  // ending already (a destructor on the way out): the frame is not wanted
    }
  }
  FramePacket& packet = link.slots[link.write_slot % HostLink::kSlots];
  packet.number = s_->clock.frames;
  packet.time_ns = RetraceStart(s_->clock.frames);
  packet.sound = s_->sound;
  packet.speaker_events = s_->speaker.pending;
  std::memcpy(packet.events, s_->speaker.events, sizeof(SpeakerEvent) * s_->speaker.pending);
  s_->speaker.pending = 0;
  Scanout(s_->vga, s_->clock.frames, &packet.frame);
  ++link.write_slot;
  sem_post(&link.filled_slots);
}

void Machine::RunTick() { timer_.Fire(); }

}  // namespace platform
