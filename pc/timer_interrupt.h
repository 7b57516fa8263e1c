// The timer interrupt's vector (INT 8) for the running program: the tick
// procedure the machine calls at every timer tick (18.2065 Hz). dos/clock.cpp
// hooks and unhooks procedures; the machine runs them. One runs at a time,
// never nested: a tick that falls due inside a procedure runs after it.
#pragma once

namespace pc {

class TimerInterrupt {
 public:
  using Handler = void (*)();  // the same type as TickProc in dos/clock.h

  Handler Hook(Handler handler);  // returns the handler it replaces
  void Unhook(Handler previous) { handler_ = previous; }
  Handler current() const { return handler_; }

  // Called by the machine once per tick, at the tick's virtual time.
  void Fire();

 private:
  Handler handler_ = nullptr;
  bool in_handler_ = false;
  int pending_ = 0;  // ticks that fell due while a handler ran
};

}  // namespace pc
