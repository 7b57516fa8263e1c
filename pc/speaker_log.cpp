#include "pc/speaker_log.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

void SetSpeakerDivisor(Machine& pc, std::uint32_t divisor) {
  MachineState& machine = pc.state();
  SpeakerState& sp = machine.speaker;
  if (divisor == sp.divisor) return;
  sp.divisor = divisor;
  if (!pc.link().wants_frames.load(std::memory_order_relaxed)) return;
  // More changes than a frame can carry are far below one sample apart:
  // keep the latest state in the last slot.
  const std::uint32_t i = std::min<std::uint32_t>(sp.pending, SpeakerState::kCapacity - 1);
  sp.events[i] = {machine.clock.now_ns, divisor};
  sp.pending = i + 1;
}

}  // namespace pc
