/*
 * Gives programs the VGA through the current machine, charging each access from the cost table
 * before it reaches the adapter. Reads whose value depends only on time are charged as polling.
 * For such ports WaitPort skips the quiet passes in between, so a retrace wait advances time
 * without spending a loop iteration on every read.
 */
#include "dos/ports.h"

#include "pc/machine.h"

namespace dos {

void Out(std::uint16_t port, std::uint8_t value) {
  pc::Machine& pc = pc::Pc();
  pc.Advance(pc.cost().port_io);
  pc.vga().Out(port, value);
}

std::uint8_t In(std::uint16_t port) {
  pc::Machine& pc = pc::Pc();
  // Whether a read counts as work or as waiting depends only on the port number.
  if (pc::Vga::ReadDependsOnlyOnTime(port))
    pc.Poll(pc.cost().port_io);  // a retrace wait's poll: waiting, not work
  else
    pc.Advance(pc.cost().port_io);
  return pc.vga().In(port, pc.InRetrace());
}

std::uint8_t WaitPort(std::uint16_t port, std::uint8_t mask, std::uint8_t want) {
  pc::Machine& pc = pc::Pc();
  const bool steady = pc::Vga::ReadDependsOnlyOnTime(port);
  for (;;) {
    const std::uint8_t value = In(port);
    if ((value & mask) == want) return value;
    // Only ports that pass ReadDependsOnlyOnTime are skipped ahead; any other port is read again
    // one access at a time until the mask matches.
    if (steady) pc.SkipQuietPasses(pc.cost().port_io);
  }
}

std::uint8_t* VideoMemory() { return pc::Pc().vga().memory.Linear(); }

// Charges a whole run of bytes written straight through VideoMemory in one step.
void ChargeVideo(std::uint32_t bytes) { pc::Pc().Advance(pc::Pc().cost().video_byte * bytes); }

void VideoWrite(std::uint16_t offset, std::uint8_t value) {
  pc::Machine& pc = pc::Pc();
  pc.Advance(pc.cost().video_byte);
  pc.vga().memory.CpuWrite(offset, value, pc.vga().sequencer.MapMask());
}

std::uint8_t VideoRead(std::uint16_t offset) {
  pc::Machine& pc = pc::Pc();
  pc.Advance(pc.cost().video_byte);
  return pc.vga().memory.CpuRead(offset, pc.vga().graphics.ReadPlane());
}

}  // namespace dos
