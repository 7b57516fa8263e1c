#include "pc/machine.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "dos/program.h"

namespace platform {
namespace {

Machine* g_machine = nullptr;
const InlineHost* g_inline_host = nullptr;

constexpr std::int64_t kDotsPerLine = 800;
constexpr std::int64_t kDotsPerFrame = 449 * kDotsPerLine;  // 359200 at 25.175 MHz
constexpr std::int64_t kRetraceFirstLine = 412;
constexpr std::int64_t kRetraceLines = 2;

// ns of dot d at 25.175 MHz: d * 1e9 / 25175000 = d * 40000 / 1007
std::int64_t DotTime(std::int64_t dot) { return dot * 40000 / 1007; }

class SpinLock {
 public:
  explicit SpinLock(std::atomic_flag& f) : f_(f) {
    while (f_.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinLock() { f_.clear(std::memory_order_release); }

 private:
  std::atomic_flag& f_;
};

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string JsonEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Machine& Pc() { return *g_machine; }
void SetCurrentMachine(Machine* machine) { g_machine = machine; }
void SetInlineHost(const InlineHost* host) { g_inline_host = host; }

Machine::Machine(MachineState* state, std::string program, std::uint32_t heap_bytes)
    : s_(state), program_(std::move(program)), cost_(&ProfileFor(state->config.speed)), heap_(heap_bytes) {
  const MachineConfig& c = s_->config;
  std::uint64_t seed = c.seeded ? c.seed : static_cast<std::uint64_t>(WallNow());
  seed ^= 0x5851F42D4C957F2Dull * (s_->dos.programs_started + 1);
  rng_ = SplitMix(seed);
  std::vector<ScriptedKey> keys;
  std::string error;
  if (ParseKeyScript(c.keys, &keys, &error)) script_ = std::move(keys);
  if (c.trace_path[0]) trace_fd_ = ::open(c.trace_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

Machine::~Machine() {
  FlushConsoleCopy();
  if (trace_fd_ >= 0) ::close(trace_fd_);
}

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
    if (!s_->config.realtime) max_offset_ns_ += ns;
  }
  RunFor(ns);
}

void Machine::HoldToWallClock() {
  // The wall clock is read once a virtual millisecond, not on every step.
  if ((!s_->config.realtime && !g_inline_host) || s_->clock.now_ns - last_hold_ns_ < 1000000) return;
  last_hold_ns_ = s_->clock.now_ns;
  if (g_inline_host) {
    g_inline_host->poll();
    CheckQuit();
  }
  if (!s_->config.realtime) return;
  // Sleep while virtual time is ahead by more than 2 ms, in slices that
  // notice a quit request.
  for (;;) {
    const std::int64_t ahead = s_->clock.now_ns - (WallNow() - s_->clock.wall_epoch_ns);
    if (ahead <= 2000000) return;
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

std::int64_t Machine::NextScriptKeyTime() const {
  const std::uint32_t i = s_->keyboard.script_next;
  return i < script_.size() ? script_[i].time_ns : INT64_MAX;
}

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
      for (std::uint8_t code : script_[s_->keyboard.script_next].codes) PushKey(code);
      ++s_->keyboard.script_next;
    }
  }
}

void Machine::OnRetrace() {
  HostLink& link = s_->link;
  if (!link.wants_frames.load(std::memory_order_acquire)) {
    s_->speaker.pending = 0;
    return;
  }
  // Wait for a free slot: a slow host (the recorder) holds the show back
  // instead of losing a frame.
  while (sem_wait(&link.free_slots) != 0) {
    if (errno != EINTR) return;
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
  if (g_inline_host) g_inline_host->frame();
}

void Machine::RunTick() {
  // One tick procedure at a time: a tick that falls due inside another runs after it.
  if (in_tick_) {
    ++pending_ticks_;
    return;
  }
  in_tick_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{in_tick_};
  do {
    if (tick_) tick_();
  } while (pending_ticks_ > 0 && pending_ticks_--);
}

TickProc Machine::HookTick(TickProc proc) {
  TickProc previous = tick_;
  tick_ = proc;
  return previous;
}

void Machine::UnhookTick(TickProc previous) { tick_ = previous; }

void Machine::PushKey(std::uint8_t code) {
  KeyboardState& k = s_->keyboard;
  SpinLock lock(k.lock);
  if (k.count == KeyboardState::kCapacity) return;  // the BIOS beeps and drops it
  k.codes[(k.head + k.count) % KeyboardState::kCapacity] = code;
  ++k.count;
}

bool Machine::PopKey(std::uint8_t* code) {
  KeyboardState& k = s_->keyboard;
  SpinLock lock(k.lock);
  if (k.count == 0) return false;
  *code = k.codes[k.head];
  k.head = (k.head + 1) % KeyboardState::kCapacity;
  --k.count;
  return true;
}

bool Machine::KeyQueued() {
  KeyboardState& k = s_->keyboard;
  SpinLock lock(k.lock);
  return k.count > 0;
}

void Machine::PollAutoplay() {
  const std::int64_t after = s_->config.autoplay_ns;
  if (after <= 0 || !s_->link.scene[0] || KeyQueued()) return;
  if (s_->clock.now_ns - s_->keyboard.autoplay_since_ns < after) return;
  s_->keyboard.autoplay_since_ns = s_->clock.now_ns;
  Trace("autoplay_key", "\"key\":27");
  PushKey(27);
}

void Machine::SpeakerSet(std::uint32_t divisor) {
  SpeakerState& sp = s_->speaker;
  if (divisor == sp.divisor) return;
  sp.divisor = divisor;
  if (!s_->link.wants_frames.load(std::memory_order_relaxed)) return;
  // More changes than a frame can carry are far below one sample apart:
  // keep the latest state in the last slot.
  const std::uint32_t i = std::min<std::uint32_t>(sp.pending, SpeakerState::kCapacity - 1);
  sp.events[i] = {s_->clock.now_ns, divisor};
  sp.pending = i + 1;
}

std::uint64_t Machine::NextRandom() { return SplitMix(rng_); }

void Machine::ConsoleCopy(const std::string& text) {
  for (char c : text) {
    if (c == '\n') {
      console_line_ += '\n';
      std::fwrite(console_line_.data(), 1, console_line_.size(), stdout);
      std::fflush(stdout);
      console_line_.clear();
    } else if (c != '\r') {
      console_line_ += c;
    }
  }
}

void Machine::FlushConsoleCopy() {
  if (console_line_.empty()) return;
  ConsoleCopy("\n");
}

void Machine::Trace(const std::string& event, const std::string& fields) {
  if (trace_fd_ < 0) return;
  char head[160];
  std::snprintf(head, sizeof head, "{\"t\":%.6f,\"program\":\"%s\",\"event\":\"%s\"",
                static_cast<double>(s_->clock.now_ns) / 1e9, JsonEscape(program_).c_str(), event.c_str());
  std::string line = head;
  if (!fields.empty()) line += "," + fields;
  line += "}\n";
  // One write per line: lines from parent and child never interleave.
  ssize_t ignored = ::write(trace_fd_, line.data(), line.size());
  (void)ignored;
}

bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>* out, std::string* error) {
  static const std::map<std::string, std::vector<std::uint8_t>> kNamed = {
      {"esc", {27}},     {"enter", {13}},   {"space", {32}},   {"tab", {9}},      {"backspace", {8}},
      {"up", {0, 72}},   {"down", {0, 80}}, {"left", {0, 75}}, {"right", {0, 77}}, {"f1", {0, 59}},
      {"f2", {0, 60}},   {"f3", {0, 61}},   {"f4", {0, 62}},   {"f5", {0, 63}},   {"f6", {0, 64}},
      {"f7", {0, 65}},   {"f8", {0, 66}},   {"f9", {0, 67}},   {"f10", {0, 68}}};
  out->clear();
  std::size_t pos = 0;
  std::int64_t last = 0;
  while (pos < script.size()) {
    if (std::isspace(static_cast<unsigned char>(script[pos]))) {
      ++pos;
      continue;
    }
    std::size_t end = script.find_first_of(" \t\n", pos);
    if (end == std::string::npos) end = script.size();
    const std::string item = script.substr(pos, end - pos);
    pos = end;
    const std::size_t colon = item.find(':');
    char* num_end = nullptr;
    const double seconds = colon == std::string::npos ? -1 : std::strtod(item.c_str(), &num_end);
    if (colon == std::string::npos || num_end != item.c_str() + colon || !(seconds >= 0) || seconds > 1e6) {
      *error = "bad key entry \"" + item + "\" (expected SECONDS:KEY)";
      return false;
    }
    std::string key = item.substr(colon + 1);
    ScriptedKey k{static_cast<std::int64_t>(seconds * 1e9 + 0.5), {}};
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (auto it = kNamed.find(lower); it != kNamed.end())
      k.codes = it->second;
    else if (key.size() == 1 && std::isprint(static_cast<unsigned char>(key[0])))
      k.codes = {static_cast<std::uint8_t>(key[0])};
    else {
      *error = "unknown key \"" + key + "\"";
      return false;
    }
    if (k.time_ns < last) {
      *error = "key times must not go backwards (\"" + item + "\")";
      return false;
    }
    last = k.time_ns;
    out->push_back(std::move(k));
  }
  return true;
}

}  // namespace platform
