/*
 * Keeps one 64-bit state for the running program, advanced once per draw by SplitMix; a session
 * installs a state built by ProgramRandomState, and InstallRandomState hands back the one it
 * replaced.
 */
#include "dos/random.h"

#include <time.h>

#include <chrono>
#include <utility>

#include "dos/clock.h"
#include "dos/service_state.h"
#include "pc/machine.h"

namespace dos {
namespace {

std::uint64_t g_state = 0;  // the running program's generator

std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t WallNow() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000 + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

std::uint64_t ProgramRandomState(const pc::ShowState& show) {
  const pc::MachineConfig& c = show.machine.config;
  std::uint64_t seed = c.seeded ? c.seed : WallNow();
  // Mixing in programs_started + 1 gives each program of a seeded show its own sequence from the
  // same seed.
  seed ^= 0x5851F42D4C957F2Dull * (show.dos.programs_started + 1);
  return SplitMix(seed);
}

std::uint64_t InstallRandomState(std::uint64_t state) { return std::exchange(g_state, state); }

std::uint32_t Random(std::uint32_t n) {
  Charge(Work::kRandomCall);
  // Scales the top 32 bits by n and keeps the high half: top bits 0x80000000 with n = 6 give 3,
  // and n = 0 gives 0.
  return static_cast<std::uint32_t>(((SplitMix(g_state) >> 32) * n) >> 32);
}

double RandomReal() {
  Charge(Work::kRandomCall);
  // The top 53 bits times 2^-53 land in [0, 1).
  return static_cast<double>(SplitMix(g_state) >> 11) * 0x1.0p-53;
}

void Randomize() {
  const pc::MachineConfig& c = pc::Pc().state().config;
  // A seeded show must repeat, so the "clock" is the seed and the virtual time then.
  g_state = c.seeded ? c.seed ^ static_cast<std::uint64_t>(VirtualNow())
                     : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace dos
