#include "dos/random.h"

#include <chrono>

#include "pc/machine.h"

namespace platform {

std::uint32_t Random(std::uint32_t n) {
  Machine& pc = Pc();
  pc.Advance(pc.cost().random_call);
  return static_cast<std::uint32_t>(((pc.NextRandom() >> 32) * n) >> 32);
}

double RandomReal() {
  Machine& pc = Pc();
  pc.Advance(pc.cost().random_call);
  return static_cast<double>(pc.NextRandom() >> 11) * 0x1.0p-53;
}

void Randomize() {
  Machine& pc = Pc();
  const MachineConfig& c = pc.state().config;
  // A seeded show must repeat, so the "clock" is the seed and the virtual time then.
  pc.SeedRandom(c.seeded ? c.seed ^ static_cast<std::uint64_t>(pc.now())
                         : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
}

}  // namespace platform
