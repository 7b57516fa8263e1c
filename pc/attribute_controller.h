// Attribute controller. Port 3C0h takes index and data in turn, behind a
// flip-flop that a read of input status (3DAh) resets to "index"; 3C1h reads.
//
//   index byte: bits 0-4 register, bit 5 palette address source (clear: the
//       display shows no picture, as while the palette is being programmed).
//   00h-0Fh palette: text attribute colour -> DAC entry.
//   10h mode control: bit 3 blink enable (attribute bit 7 blinks).
//   11h overscan (border) colour.
//   13h horizontal pel panning: in 256-colour mode 0, 2, 4, 6 shift by 0..3 pixels.
#pragma once

#include <cstdint>

#include "pc/indexed_registers.h"

namespace pc {

// Its index and data share one port, so the separate index and data writes
// stay hidden.
class AttributeController : private IndexedRegisters<0x15> {
 public:
  using IndexedRegisters::kRegisters;
  using IndexedRegisters::ReadData;  // port 3C1h
  using IndexedRegisters::reg;
  using IndexedRegisters::set_reg;

  void Write(std::uint8_t value);  // port 3C0h
  void ResetFlipFlop() { expect_data_ = false; }

  bool Mend();  // back in range after another process wrote here: true when something was not
  bool VideoEnabled() const { return palette_source_; }
  bool BlinkEnabled() const { return reg_[0x10] & 0x08; }
  std::uint8_t Border() const { return reg_[0x11]; }
  int PelPanning256() const { return (reg_[0x13] & 7) >> 1; }

  void Reset(const std::uint8_t (&values)[kRegisters]);

 private:
  bool expect_data_ = false;
  bool palette_source_ = true;
};

}  // namespace pc
