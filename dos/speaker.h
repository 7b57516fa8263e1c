// The PC speaker, driven by channel 2 of the 1,193,182 Hz timer chip.
// Called by programs that beep or click; tones in Hz, each call charging
// the ISA port writes it takes.
#pragma once

#include <cstdint>

namespace dos {

constexpr std::uint32_t kPitHz = 1193182;

void Tone(std::uint32_t hz);  // below 19 Hz the divisor does not fit: no tone
void ToneOff();

}  // namespace dos
