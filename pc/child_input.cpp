/*
 * Checks and repairs what a child process leaves in the shared machine segment. FrameCheck::Copy
 * copies a host's frame packet field by field and holds each value against what the emulated
 * hardware can produce; only then does it copy the pixels and planes. BelievableScenes counts how
 * many scene-log entries, from the first, hold up. BeforeChild snapshots the setup, the clock and
 * the resident byte count before a child runs. MendAfterChild then hands that snapshot to one mend
 * per unit in a fixed order; each mend puts impossible values back and reports through a shared
 * callback that keeps only the first fault.
 */
#include "pc/child_input.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>

#include "pc/machine.h"

namespace pc {
namespace {

constexpr int kMaxDivisor = 0xFFFF;  // the PIT's counter is 16 bits

// True when the fixed-size buffer holds a NUL somewhere, so reading it as a C string stays inside
// the array even if a child filled it to the end.
template <std::size_t N>
bool Terminated(const char (&text)[N]) {
  return std::memchr(text, 0, N) != nullptr;
}

std::string Fault(const char* what, long long value) { return std::string(what) + " " + std::to_string(value); }

// Retraces begun by virtual time `now_ns`, and timer ticks fired by then.
std::uint64_t RetracesBy(std::int64_t now_ns) {
  // Counts the retraces whose start is at or before now_ns, stepping n up from an estimate that
  // cannot overshoot.
  std::uint64_t n = static_cast<std::uint64_t>(now_ns / 14269000);  // a little over a frame: n is at most right
  while (Machine::RetraceStart(n) <= now_ns) ++n;
  return n;
}

std::uint64_t TicksBy(std::int64_t now_ns) {
  // Ticks are tested through TickTime(n + 1), so the result counts ticks 1..n whose time has come.
  std::uint64_t n = static_cast<std::uint64_t>(now_ns / 54926000);  // a little over a tick: n is at most right
  while (Machine::TickTime(n + 1) <= now_ns) ++n;
  return n;
}

bool SameConfig(const MachineConfig& a, const MachineConfig& b) {
  // Compares field by field, so padding bytes never count. Flags go through ByteOf, so an
  // out-of-range byte is never loaded as a bool. Char arrays are compared in full, bytes after the
  // terminator included.
  return ByteOf(a.speed) == ByteOf(b.speed) && ByteOf(a.realtime) == ByteOf(b.realtime) &&
         ByteOf(a.seeded) == ByteOf(b.seeded) && a.seed == b.seed && a.memory_kb == b.memory_kb &&
         a.autoplay_ns == b.autoplay_ns && a.runup_autoplay_ns == b.runup_autoplay_ns &&
         std::memcmp(a.dir, b.dir, sizeof a.dir) == 0 && std::memcmp(a.programs_dir, b.programs_dir, sizeof a.programs_dir) == 0 &&
         std::memcmp(a.trace_path, b.trace_path, sizeof a.trace_path) == 0 &&
         std::memcmp(a.keys, b.keys, sizeof a.keys) == 0 && std::memcmp(a.start_scene, b.start_scene, sizeof a.start_scene) == 0;
}

std::string CheckFrame(const Frame& f) {
  // Only 320x200 graphics and 640x400 text pass; the pixel copy in Copy relies on this to bound
  // width * height.
  const bool graphics = f.width == 320 && f.height == 200, text = f.width == 640 && f.height == 400;
  if (!graphics && !text) return "frame size " + std::to_string(f.width) + "x" + std::to_string(f.height);
  // 768 bytes are 256 entries of three components, each 0..63; i / 3 names the entry, e.g. i = 100
  // is entry 33.
  for (int i = 0; i < 768; ++i)
    if (f.palette[i] > 63) return "palette entry " + std::to_string(i / 3) + " component " + std::to_string(f.palette[i]);
  return "";
}

std::string CheckSound(const SoundDeviceState& s, std::uint64_t frame) {
  if (ByteOf(s.playing) > 1) return Fault("sound device state", ByteOf(s.playing));
  // A start frame later than the frame being checked could not have been recorded yet.
  if (s.start_frame > frame) return Fault("music start at frame", static_cast<long long>(s.start_frame));
  if (!Terminated(s.module_path)) return "a module path without an end";
  return "";
}

}  // namespace

std::string FrameCheck::Copy(const FramePacket& slot, FramePacket* out) {
  // Each field is read from the slot once and only the copy is checked, so a slot changing
  // mid-check cannot slip a value past the tests.
  out->number = slot.number;
  out->time_ns = slot.time_ns;
  std::memcpy(&out->sound, &slot.sound, sizeof out->sound);
  out->speaker_events = slot.speaker_events;
  Frame& f = out->frame;
  f.width = slot.frame.width;
  f.height = slot.frame.height;
  f.border = slot.frame.border;
  std::memcpy(f.palette, slot.frame.palette, sizeof f.palette);
  // Copies the snapshot up to its planes; the planes wait until has_memory has been checked.
  std::memcpy(&out->xray, &slot.xray, offsetof(XraySnapshot, planes));

  const std::uint64_t n = out->number;
  // Checked first, so RetraceStart(n) below only sees numbers the clock arithmetic can hold.
  if (n > kMaxFrame) return Fault("frame number", static_cast<long long>(n));
  // Frames must strictly increase and come at most kMaxGap after the last one let through; after
  // frame 10, frame 10 fails, 4106 passes and 4107 fails.
  if (any_ && n <= last_) return "frame " + std::to_string(n) + " after frame " + std::to_string(last_);
  if (any_ && n - last_ > kMaxGap) return "frame " + std::to_string(n) + " long after frame " + std::to_string(last_);
  if (out->time_ns != Machine::RetraceStart(n))
    return "frame " + std::to_string(n) + " at time " + std::to_string(out->time_ns) + " ns";
  if (std::string fault = CheckFrame(f); !fault.empty()) return fault;
  if (std::string fault = CheckSound(out->sound, n); !fault.empty()) return fault;

  const std::uint32_t count = out->speaker_events;
  // The count is checked before it sizes the memcpy, so the copy stays inside events.
  if (count > SpeakerState::kCapacity) return Fault("speaker event count", count);
  std::memcpy(out->events, slot.events, sizeof(SpeakerEvent) * count);
  // Changes logged since the previous retrace, in order.
  std::int64_t since = n > 0 ? Machine::RetraceStart(n - 1) : 0;
  // Events must not run backwards and must fall between the previous retrace and this frame's; for
  // frame 0 the window opens at time 0.
  for (std::uint32_t i = 0; i < count; ++i) {
    const SpeakerEvent& e = out->events[i];
    if (e.time_ns < since || e.time_ns > out->time_ns) return Fault("speaker event at time", e.time_ns);
    if (e.divisor > kMaxDivisor) return Fault("speaker divisor", e.divisor);
    since = e.time_ns;
  }

  const XraySnapshot& x = out->xray;
  // Any byte other than 0 or 1 in a flag is refused.
  for (std::uint8_t flag : {ByteOf(x.video_enabled), ByteOf(x.chained), ByteOf(x.has_memory)})
    if (flag > 1) return Fault("register snapshot flag", flag);
  if (x.busy_ns < 0 || x.busy_ns > out->time_ns) return Fault("busy time", x.busy_ns);

  // Pixels go last, once the size is one of the two allowed. On an earlier fault they are not
  // copied and out is left part-filled.
  std::memcpy(f.pixels, slot.frame.pixels, static_cast<std::size_t>(f.width) * f.height);
  if (x.has_memory) std::memcpy(out->xray.planes, slot.xray.planes, sizeof out->xray.planes);
  // Moves only when a frame passes, so a refused frame leaves the order check where it was.
  any_ = true;
  last_ = n;
  return "";
}

std::uint32_t BelievableScenes(const SceneLog& log) {
  // A count past capacity is clamped, so the loop stays inside the array.
  const std::uint32_t count = log.count < SceneLog::kCapacity ? log.count : SceneLog::kCapacity;
  // The latest time any frame can have; a scene later than this is not believed.
  const std::int64_t now_ns = Machine::RetraceStart(FrameCheck::kMaxFrame);
  std::int64_t since = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const SceneEvent& e = log.events[i];
    // Stops at the first failing entry, so only a prefix counts: if entry 2 goes back in time, 2
    // is returned however later entries look.
    if (e.time_ns < since || e.time_ns > now_ns || ByteOf(e.begin) > 1 || !Terminated(e.program) ||
        !Terminated(e.name))
      return i;
    since = e.time_ns;
  }
  return count;
}

ChildStart BeforeChild(const ShowState& show) {
  // The clock is copied whole; MendClock uses its time and busy time as the fallbacks.
  return {show.machine.config, show.machine.clock, show.dos.resident_bytes};
}

namespace {

// Each unit's mend: puts right what a child left impossible and says what
// it was ("" when nothing was wrong), so the parent's line names the first.
using Note = const std::function<void(std::string)>&;

// Time only moves on, the retrace and tick counts follow from it, and it is
// past every frame the host has shown: the parent's frames come after.
void MendClock(ClockState& c, const ClockState& before, std::uint64_t frames_taken, Note note) {
  const std::int64_t latest = Machine::RetraceStart(FrameCheck::kMaxFrame);
  std::int64_t now = c.now_ns;
  // A clock that went backwards, or past the latest frame time, returns to the time the child
  // started with.
  if (now < before.now_ns || now > latest) {
    note(Fault("clock at", now));
    now = before.now_ns;
  }
  // When the stored counts disagree with the clock, an in-range retrace count may move now forward
  // to that retrace's start, never back.
  if (c.frames != RetracesBy(now) || c.ticks != TicksBy(now)) {
    note(Fault("retrace count", static_cast<long long>(c.frames)));
    if (c.frames > 0 && c.frames <= FrameCheck::kMaxFrame) now = std::max(now, Machine::RetraceStart(c.frames - 1));
  }
  // The clock must cover every frame the host has taken: with 50 taken, now becomes the start of
  // retrace 49, so RetracesBy(now) counts at least 50.
  if (frames_taken > RetracesBy(now)) {
    note("frames ahead of the clock");
    now = Machine::RetraceStart(frames_taken - 1);
  }
  if (now != c.now_ns) {
    c.off_wall_clock = true;  // pacing starts afresh
    c.now_ns = now;
  }
  // Recomputed from the final time, so the counts match it whether or not it moved.
  c.frames = RetracesBy(now);
  c.ticks = TicksBy(now);
  // Busy time must not fall below the parent's, run past now, or trail busy_at_retrace_ns; any
  // fault resets both to the parent's value.
  if (c.busy_ns < before.busy_ns || c.busy_ns > c.now_ns || c.busy_at_retrace_ns > c.busy_ns ||
      c.busy_at_retrace_ns < 0 || ByteOf(c.off_wall_clock) > 1) {
    note(Fault("busy time", c.busy_ns));
    c.busy_ns = c.busy_at_retrace_ns = before.busy_ns;
    c.off_wall_clock = true;
  }
}

void MendKeyboard(KeyboardState& k, Note note) {
  // Any out-of-range field empties the whole buffer and clears both scene flags; -1 is the one
  // negative skip_key_ahead let through, and the reset writes it.
  if (k.head >= KeyboardState::kCapacity || k.count > KeyboardState::kCapacity || k.skip_key_ahead < -1 ||
      k.skip_key_ahead >= static_cast<std::int32_t>(k.count) || ByteOf(k.scene_running) > 1 ||
      ByteOf(k.scene_skip_given) > 1) {
    note(Fault("keyboard buffer at", k.head) + " holding " + std::to_string(k.count));
    k.head = k.count = 0;
    k.skip_key_ahead = -1;
    k.scene_running = k.scene_skip_given = false;
  }
  // A child ended while it held the buffer's lock leaves it held.
  k.lock.clear(std::memory_order_release);
}

void MendSound(SpeakerState& sp, SoundDeviceState& sound, std::uint64_t frames, Note note) {
  // A bad pending count or divisor drops both together.
  if (sp.pending > SpeakerState::kCapacity || sp.divisor > kMaxDivisor) {
    note(Fault("speaker event count", sp.pending));
    sp.pending = 0;
    sp.divisor = 0;
  }
  // Checked against the frame count MendClock just recomputed. A bad state stops playback, empties
  // the module path and moves the start frame to the current one.
  if (std::string bad = CheckSound(sound, frames); !bad.empty()) {
    note(bad);
    sound.start_frame = frames;
    sound.playing = false;
    sound.module_path[0] = 0;
  }
}

void MendDos(ShowState& show, const ChildStart& before, Note note) {
  DosState& dos = show.dos;
  // Resident bytes must equal the parent's from before the child; trace_failed is kept but turned
  // into a proper bool.
  if (dos.resident_bytes != before.resident_bytes || ByteOf(dos.trace_failed) > 1) {
    note(Fault("resident memory", dos.resident_bytes));
    dos.resident_bytes = before.resident_bytes;
    dos.trace_failed = ByteOf(dos.trace_failed) != 0;
  }
  // Only the count is clamped; the entries are left for BelievableScenes to judge.
  if (show.scenes.count > SceneLog::kCapacity) {
    note(Fault("scene log count", show.scenes.count));
    show.scenes.count = SceneLog::kCapacity;
  }
  HostLink& link = show.link;
  if (!Terminated(link.program) || !Terminated(link.scene) || !Terminated(link.last_scene)) {
    note("a program or scene name without an end");
    // A NUL in each array's last byte terminates all three, whether or not each needed it.
    link.program[sizeof link.program - 1] = link.scene[sizeof link.scene - 1] = 0;
    link.last_scene[sizeof link.last_scene - 1] = 0;
  }
}

void MendVga(Vga& vga, Note note) {
  // All three Mend calls run before the test, so short-circuiting skips none of them.
  const bool dac = vga.dac.Mend(), attribute = vga.attribute.Mend(), memory = vga.memory.Mend();
  if (dac || attribute || memory) note("the VGA's internal state");
  VideoBiosData& bios = vga.bios;
  if (bios.cursor_col >= TextScreen::kColumns || bios.cursor_row >= TextScreen::kRows) {
    note(Fault("text cursor in column", bios.cursor_col) + " row " + std::to_string(bios.cursor_row));
    bios.cursor_col = bios.cursor_row = 0;
  }
}

}  // namespace

std::string MendAfterChild(ShowState& show, const ChildStart& before, std::uint64_t frames_taken) {
  std::string fault;
  // Only the first fault is kept, in the order of the mends below; later ones still repair but are
  // not reported.
  const std::function<void(std::string)> note = [&fault](std::string what) {
    if (fault.empty()) fault = std::move(what);
  };
  if (show.magic != kShowMagic || show.size != sizeof(ShowState)) {
    note("the machine's layout tag");
    show.magic = kShowMagic;
    show.size = sizeof(ShowState);
  }
  MachineState& state = show.machine;
  // The setup is handed down, never changed by a program.
  if (!SameConfig(state.config, before.config)) {
    note("the machine's setup");
    state.config = before.config;
  }
  // Clock before sound: MendSound reads the frame count this call recomputes.
  MendClock(state.clock, before.clock, frames_taken, note);
  MendKeyboard(state.keyboard, note);
  MendSound(state.speaker, state.sound, state.clock.frames, note);
  MendDos(show, before, note);
  MendVga(state.vga, note);
  return fault;
}

}  // namespace pc
