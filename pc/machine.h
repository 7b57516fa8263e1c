// The running program's view of the emulated PC: the shared state plus what
// belongs to this process alone (timer-tick chain, cost profile, heap,
// random generator, console line buffer, trace file). Programs reach it only
// through the service headers (clock.h, ports.h, keyboard.h, ...).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dos/heap.h"
#include "pc/machine_state.h"

namespace platform {

using TickProc = void (*)();

class Machine {
 public:
  // `state` must outlive the machine; `program` names this process in the trace.
  Machine(MachineState* state, std::string program, std::uint32_t heap_bytes);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineState& state() { return *s_; }
  Vga& vga() { return s_->vga; }
  const CostProfile& cost() const { return *cost_; }
  const std::string& program() const { return program_; }
  DosHeap& heap() { return heap_; }

  // Virtual time moves only through here; due events (retrace, timer tick,
  // scripted keys) run before it returns. Ends the program on a quit request.
  void Advance(std::int64_t ns);
  // Adds a wait that is not work (Delay): with the max profile too.
  void Wait(std::int64_t ns);
  std::int64_t now() const { return s_->clock.now_ns; }
  bool InRetrace();

  TickProc HookTick(TickProc proc);  // returns the procedure it replaces
  void UnhookTick(TickProc previous);
  TickProc current_tick() const { return tick_; }

  // Keyboard queue, shared with the host.
  void PushKey(std::uint8_t code);
  bool PopKey(std::uint8_t* code);
  bool KeyQueued();
  void PollAutoplay();

  void SpeakerSet(std::uint32_t divisor);

  std::uint64_t NextRandom();  // 64 random bits
  void SeedRandom(std::uint64_t seed) { rng_ = seed; }

  void ConsoleCopy(const std::string& text);  // to standard output, by lines
  void FlushConsoleCopy();
  void Trace(const std::string& event, const std::string& fields = {});

  static std::int64_t RetraceStart(std::uint64_t frame);  // virtual ns
  static std::int64_t RetraceEnd(std::uint64_t frame);
  static std::int64_t TickTime(std::uint64_t tick);

 private:
  void RunFor(std::int64_t ns);
  void HoldToWallClock();
  void OnRetrace();
  void RunTick();
  void FollowWallClock();
  std::int64_t WallNow() const;
  std::int64_t NextScriptKeyTime() const;
  void CheckQuit();

  MachineState* s_;
  std::string program_;
  const CostProfile* cost_;
  DosHeap heap_;
  TickProc tick_ = nullptr;
  bool in_tick_ = false;
  int pending_ticks_ = 0;
  std::int64_t max_offset_ns_ = 0;
  std::int64_t last_hold_ns_ = INT64_MIN / 2;  // when the wall clock was last read
  std::uint64_t event_frame_ = UINT64_MAX, event_tick_ = UINT64_MAX;  // counters the times below are for
  std::int64_t next_retrace_ns_ = 0, next_tick_ns_ = 0;
  std::uint64_t retrace_end_frame_ = 0;  // the frame count last_retrace_end_ns_ is for
  std::int64_t last_retrace_end_ns_ = 0;  // Delays skipped ahead of the wall clock (max profile)
  std::uint64_t rng_;
  std::string console_line_;
  int trace_fd_ = -1;
  std::vector<struct ScriptedKey> script_;
};

// The machine of this process. Set by ProgramMain (or a test fixture).
Machine& Pc();
void SetCurrentMachine(Machine* machine);

// A host that shares the program's thread (the browser build, where there is
// no other) gets it back from the clock: `frame` after every frame is put in
// the link (it takes it out at once), `sleep` in place of nanosleep while a
// real-time run is ahead of the wall clock, and `poll` once a virtual
// millisecond, to yield to the page and feed keys in.
struct InlineHost {
  void (*frame)();
  void (*sleep)(std::int64_t ns);  // wall ns, at most 20 ms
  void (*poll)();
};
void SetInlineHost(const InlineHost* host);  // nullptr: none (the default)

// Parses a --keys script ("12.5:esc 30:space"); false on a malformed entry.
struct ScriptedKey {
  std::int64_t time_ns;
  std::vector<std::uint8_t> codes;
};
bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>* out, std::string* error);

}  // namespace platform
