// The running program's emulated PC: its state and its link to the host (both
// in the shared segment, pc/show_state.h), the cost profile and the
// coordinator of virtual time. Called by the dos/ services (and the host
// side that starts a program); programs never see it. Times are virtual ns.
// Advance and Wait move the clock and run the events that fall due on the
// way, in time order: vertical retrace (scanout to the host), timer tick,
// scripted keys. The services keep their own state in their own files
// (key_queue.h, key_script.h, timer_interrupt.h, speaker_log.h, and in dos/
// the heap, random numbers, console copy and trace).
#pragma once

#include <cstdint>

#include "pc/host_link.h"
#include "pc/key_script.h"
#include "pc/machine_state.h"
#include "pc/program_exit.h"
#include "pc/timer_interrupt.h"

namespace pc {

class Machine {
 public:
  // Both must outlive the machine.
  Machine(MachineState* state, HostLink* link);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineState& state() { return *s_; }
  HostLink& link() { return *link_; }
  Vga& vga() { return s_->vga; }
  const CostProfile& cost() const { return *cost_; }
  TimerInterrupt& timer() { return timer_; }

  // Virtual time moves only through here; due events (retrace, timer tick,
  // scripted keys) run before it returns. Ends the program on a quit request.
  void Advance(std::int64_t ns);
  // Adds a wait that is not work (Delay): with the max profile too.
  void Wait(std::int64_t ns);
  // Charged time that only waits for something (an idle pass, a status
  // poll): moves the clock as Advance does but is not counted as busy.
  void Poll(std::int64_t ns);
  std::int64_t now() const { return s_->clock.now_ns; }
  bool InRetrace();
  // Ends the unseen run-up of --scene: frames go to the host from the next
  // retrace, and a real-time host holds the clock to the wall from now.
  void ShowFromHere();

  // Busy waits. The first moment after now at which anything a polling loop
  // can read may change: a retrace edge, a timer tick, a scripted key, and
  // for a loop that polls the keyboard (autoplay) an autoplay key (virtual ns).
  std::int64_t NextChange(bool polls_autoplay);
  // Charges in one step the passes of a busy loop, `pass_ns` each, that end
  // before NextChange(): they could only read again what the last pass read.
  // Returns how many passes that was (0 with the max profile).
  std::int64_t SkipQuietPasses(std::int64_t pass_ns, bool polls_autoplay = false);
  // For tests only: off, busy waits run read by read, the reference the
  // one-step charge is held against (tests/pc/busy_wait_test.cpp).
  void set_skip_quiet_passes(bool on) { skip_quiet_passes_ = on; }

  static std::int64_t RetraceStart(std::uint64_t frame);  // virtual ns
  static std::int64_t RetraceEnd(std::uint64_t frame);
  static std::int64_t TickTime(std::uint64_t tick);

 private:
  void Charged(std::int64_t ns, bool working);  // work (Advance) or a poll that only waits (Poll)
  void RunFor(std::int64_t ns);
  bool Paced() const;  // held to the wall clock: a real-time host, and not unseen
  void HoldToWallClock();
  bool FollowHostHold();
  void OnRetrace();
  void HoldIfPaused();  // after a retrace
  void RunTick();
  // `wanted`: a host takes memory on some frames; `with_memory`: on this one.
  void RecordXray(std::int64_t busy_ns, bool wanted, bool with_memory, XraySnapshot* out);
  void FollowWallClock();
  std::int64_t WallNow() const;
  std::int64_t NextScriptKeyTime() const;
  void CheckQuit();
  bool Settle(bool working);

  MachineState* s_;
  HostLink* link_;
  const CostProfile* cost_;
  TimerInterrupt timer_;
  KeyScript script_;
  std::int64_t max_offset_ns_ = 0;  // Delays skipped ahead of the wall clock (max profile)
  std::int64_t last_hold_ns_ = INT64_MIN / 2;  // when the wall clock was last read
  std::uint64_t event_frame_ = UINT64_MAX, event_tick_ = UINT64_MAX;  // counters the times below are for
  std::int64_t next_retrace_ns_ = 0, next_tick_ns_ = 0;
  std::uint64_t retrace_end_frame_ = 0;  // the frame count last_retrace_end_ns_ is for
  std::int64_t last_retrace_end_ns_ = 0;
  bool working_ = false;           // the time now passing is charged work
  std::int64_t busy_mark_ns_ = 0;  // when working_ was last settled
  bool skip_quiet_passes_ = true;
};

// The machine of this process. Set by DosSession (dos/session.h), which
// puts back the one SetCurrentMachine returns when it ends.
Machine& Pc();
Machine* SetCurrentMachine(Machine* machine);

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

}  // namespace pc
