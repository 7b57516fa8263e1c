#include "dos/speaker.h"

#include "pc/machine.h"

namespace platform {

void Tone(std::uint32_t hz) {
  Machine& pc = Pc();
  // mode byte to 43h, divisor low and high to 42h, speaker gate on at 61h
  pc.Advance(4 * pc.cost().isa_port_io);
  if (hz < 19) return;
  pc.SpeakerSet(kPitHz / hz);
}

void ToneOff() {
  Machine& pc = Pc();
  pc.Advance(2 * pc.cost().isa_port_io);
  pc.SpeakerSet(0);
}

}  // namespace platform
