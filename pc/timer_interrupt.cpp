/*
 * Keeps one tick handler and never nests it: a Fire that arrives during a handler only counts, and
 * the outer Fire runs one extra pass for each counted tick.
 */
#include "pc/timer_interrupt.h"

namespace pc {

TimerInterrupt::Handler TimerInterrupt::Hook(Handler handler) {
  Handler previous = handler_;
  handler_ = handler;
  return previous;
}

void TimerInterrupt::Fire() {
  if (in_handler_) {
    ++pending_;
    return;
  }
  in_handler_ = true;
  // Clears in_handler_ on every exit, even if the handler throws.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{in_handler_};
  do {
    if (handler_) handler_();
  } while (pending_ > 0 && pending_--);
}

}  // namespace pc
