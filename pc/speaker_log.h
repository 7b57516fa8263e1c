// The PC speaker's tone changes as the host hears them: dos/speaker.cpp sets
// the PIT channel 2 divisor (1,193,182 Hz / tone Hz; 0 = off) and each change
// is logged with its virtual ns for the frame that carries it to the host.
#pragma once

#include <cstdint>

namespace pc {

class Machine;

void SetSpeakerDivisor(Machine& pc, std::uint32_t divisor);

}  // namespace pc
