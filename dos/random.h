// The run-time library's pseudo-random numbers: one generator per program,
// seeded from --seed when given. Called by scenes and programs; each draw
// charges one generator call.
#pragma once

#include <cstdint>

namespace dos {

std::uint32_t Random(std::uint32_t n);  // 0 .. n-1 (0 when n is 0)
double RandomReal();                    // [0, 1)
void Randomize();                       // reseed from the clock (or the --seed)

}  // namespace dos
