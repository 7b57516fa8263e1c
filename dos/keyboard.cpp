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
  // Without a window no key comes but from the script or autoplay, and both
  // are events: the passes before the next one are charged in one step.
  const bool host_keys = pc.state().config.realtime;
  while (!pc.PopKey(&code)) {
    if (!host_keys) pc.SkipQuietPasses(pc.cost().idle, /*polls_autoplay=*/true);
    pc.Advance(pc.cost().idle);
    pc.PollAutoplay();
  }
  pc.Advance(pc.cost().bios_call);
  pc.Trace("key", "\"code\":" + std::to_string(code));
  return code;
}

}  // namespace platform
