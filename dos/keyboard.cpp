#include "dos/keyboard.h"

#include "dos/clock.h"
#include "dos/trace.h"
#include "pc/key_queue.h"
#include "pc/machine.h"

namespace platform {
namespace {

// --autoplay: a scene that has waited this long for a key gets Esc, so an
// unattended show runs to its end.
void PollAutoplay(MachineState& s) {
  const std::int64_t after =
      s.link.unseen.load(std::memory_order_relaxed) ? s.config.runup_autoplay_ns : s.config.autoplay_ns;
  if (after <= 0 || !s.link.scene[0] || KeyQueue(s.keyboard).Queued()) return;
  if (s.clock.now_ns - s.keyboard.autoplay_since_ns < after) return;
  s.keyboard.autoplay_since_ns = s.clock.now_ns;
  Trace("autoplay_key", {{"key", kEsc}});
  KeyQueue(s.keyboard).Push(kEsc);
}

}  // namespace

bool KeyWaiting() {
  MachineState& s = Pc().state();
  Charge(Work::kBiosCall);
  PollAutoplay(s);
  return KeyQueue(s.keyboard).Queued();
}

std::uint8_t ReadKey() {
  MachineState& s = Pc().state();
  std::uint8_t code;
  while (!KeyQueue(s.keyboard).Pop(&code)) {
    Charge(Work::kIdle);
    PollAutoplay(s);
  }
  Charge(Work::kBiosCall);
  Trace("key", {{"code", code}});
  return code;
}

bool EscPressed() { return KeyWaiting() && ReadKey() == kEsc; }

}  // namespace platform
