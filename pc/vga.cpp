/*
 * Routes port writes and reads to the register unit that owns each port. Ports that are only
 * written or only read on the adapter appear in just one switch.
 */
#include "pc/vga.h"

namespace pc {

void Vga::Out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x3C0: attribute.Write(value); break;
    case 0x3C4: sequencer.WriteIndex(value); break;
    case 0x3C5:
      sequencer.WriteData(value);
      // Sequencer index 04h holds the chain-4 bit, so after a data write there the video memory
      // switches layout and folds its bytes between linear_ and the planes.
      if (sequencer.ReadIndex() == 0x04) memory.SetChained(sequencer.Chain4());
      break;
    case 0x3C7: dac.SetReadIndex(value); break;
    case 0x3C8: dac.SetWriteIndex(value); break;
    case 0x3C9: dac.WriteData(value); break;
    case 0x3CE: graphics.WriteIndex(value); break;
    case 0x3CF: graphics.WriteData(value); break;
    case 0x3D4: crtc.WriteIndex(value); break;
    case 0x3D5: crtc.WriteData(value); break;
    default: break;  // ports the show never writes are ignored, as on an open bus
  }
}

std::uint8_t Vga::In(std::uint16_t port, bool retrace) {
  switch (port) {
    case 0x3C1: return attribute.ReadData();
    case 0x3C4: return sequencer.ReadIndex();
    case 0x3C5: return sequencer.ReadData();
    case 0x3C9: return dac.ReadData();
    case 0x3CE: return graphics.ReadIndex();
    case 0x3CF: return graphics.ReadData();
    case 0x3D4: return crtc.ReadIndex();
    case 0x3D5: return crtc.ReadData();
    case 0x3DA:
      // Reading input status resets the attribute flip-flop, so the next 3C0h write is taken as an
      // index, as on the adapter.
      attribute.ResetFlipFlop();
      // bit 3 vertical retrace; bit 0 display inactive (set in retrace too)
      return retrace ? 0x09 : 0x00;
    // Unknown reads return 0xFF, the open-bus value.
    default: return 0xFF;
  }
}

}  // namespace pc
