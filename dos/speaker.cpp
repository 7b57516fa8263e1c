#include "dos/speaker.h"

#include "dos/clock.h"
#include "pc/machine.h"
#include "pc/speaker_log.h"

namespace dos {

void Tone(std::uint32_t hz) {
  // mode byte to 43h, divisor low and high to 42h, speaker gate on at 61h
  Charge(Work::kIsaPortIo, 4);
  if (hz < 19) return;
  pc::SetSpeakerDivisor(pc::Pc(), kPitHz / hz);
}

void ToneOff() {
  Charge(Work::kIsaPortIo, 2);
  pc::SetSpeakerDivisor(pc::Pc(), 0);
}

}  // namespace dos
