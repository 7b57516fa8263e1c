// The running program's emulated PC: the shared state, the cost profile and
// the coordinator of virtual time. Called by the dos/ services (and the host
// side that starts a program); programs never see it. Times are virtual ns.
// Advance and Wait move the clock and run the events that fall due on the
// way, in time order: vertical retrace (scanout to the host), timer tick,
// scripted keys. The services keep their own state in their own files
// (key_queue.h, key_script.h, timer_interrupt.h, speaker_log.h, and in dos/
// the heap, random numbers, console copy and trace).
#pragma once

#include <cstdint>

#include "pc/key_script.h"
#include "pc/machine_state.h"
#include "pc/program_exit.h"
#include "pc/timer_interrupt.h"

namespace platform {

class Machine {
 public:
  // `state` must outlive the machine.
  explicit Machine(MachineState* state);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineState& state() { return *s_; }
  Vga& vga() { return s_->vga; }
  const CostProfile& cost() const { return *cost_; }
  TimerInterrupt& timer() { return timer_; }

  // Virtual time moves only through here; due events (retrace, timer tick,
  // scripted keys) run before it returns. Ends the program on a quit request.
  void Advance(std::int64_t ns);
  // Adds a wait that is not work (Delay): with the max profile too.
  void Wait(std::int64_t ns);
  std::int64_t now() const { return s_->clock.now_ns; }
  bool InRetrace();
  // Ends the unseen run-up of --scene: frames go to the host from the next
  // retrace, and a real-time host holds the clock to the wall from now.
  void ShowFromHere();

  static std::int64_t RetraceStart(std::uint64_t frame);  // virtual ns
  static std::int64_t RetraceEnd(std::uint64_t frame);
  static std::int64_t TickTime(std::uint64_t tick);

 private:
  void RunFor(std::int64_t ns);
  bool Paced() const;  // held to the wall clock: a real-time host, and not unseen
  void HoldToWallClock();
  void OnRetrace();
  void RunTick();
  void FollowWallClock();
  std::int64_t WallNow() const;
  std::int64_t NextScriptKeyTime() const;
  void CheckQuit();

  MachineState* s_;
  const CostProfile* cost_;
  TimerInterrupt timer_;
  KeyScript script_;
  std::int64_t max_offset_ns_ = 0;  // Delays skipped ahead of the wall clock (max profile)
  std::int64_t last_hold_ns_ = INT64_MIN / 2;  // when the wall clock was last read
  std::uint64_t event_frame_ = UINT64_MAX, event_tick_ = UINT64_MAX;  // counters the times below are for
  std::int64_t next_retrace_ns_ = 0, next_tick_ns_ = 0;
  std::uint64_t retrace_end_frame_ = 0;  // the frame count last_retrace_end_ns_ is for
  std::int64_t last_retrace_end_ns_ = 0;
};

// The machine of this process. Set by DosSession (dos/session.h), which
// puts back the one SetCurrentMachine returns when it ends.
Machine& Pc();
Machine* SetCurrentMachine(Machine* machine);

}  // namespace platform
