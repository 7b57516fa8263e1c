#include "dos/keyboard.h"

#include "pc/machine.h"

namespace platform {

bool KeyWaiting() {
  Machine& pc = Pc();
  pc.Advance(pc.cost().bios_call);
  pc.PollAutoplay();
  return pc.KeyQueued();
}

std::uint8_t ReadKey() {
  Machine& pc = Pc();
  std::uint8_t code;
  while (!pc.PopKey(&code)) {
    pc.Advance(pc.cost().idle);
    pc.PollAutoplay();
  }
  pc.Advance(pc.cost().bios_call);
  pc.Trace("key", "\"code\":" + std::to_string(code));
  return code;
}

bool EscPressed() { return KeyWaiting() && ReadKey() == kEsc; }

}  // namespace platform
