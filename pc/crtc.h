// CRT controller. Ports: 3D4h index, 3D5h data.
//
// Registers the picture depends on:
//   09h maximum scan line: bits 0-4 scan lines per stored row minus one, bit 7
//       doubles every scan line; the mode's 400 scan lines show 400/(n+1) rows.
//   0Ah cursor start: bits 0-4 first scan line of the cursor, bit 5 hides it.
//   0Bh cursor end: bits 0-4 last scan line of the cursor.
//   0Ch/0Dh display start address, high/low byte (latched at each retrace).
//   0Eh/0Fh cursor location, high/low byte (text cells from 0).
//   13h offset: the address counter advances by 2*offset from row to row.
//   14h underline location: bit 6 doubleword addressing, bit 5 count by 4.
//   17h mode control: bit 6 byte addressing (word addressing when clear),
//       bit 3 count by 2.
#pragma once

#include <cstdint>

#include "pc/indexed_registers.h"

namespace pc {

class Crtc : public IndexedRegisters<0x19> {
 public:
  std::uint16_t StartAddress() const {
    return static_cast<std::uint16_t>(reg_[0x0C] << 8 | reg_[0x0D]);
  }
  std::uint16_t CursorLocation() const {
    return static_cast<std::uint16_t>(reg_[0x0E] << 8 | reg_[0x0F]);
  }
  void SetCursorLocation(std::uint16_t cell) {
    reg_[0x0E] = static_cast<std::uint8_t>(cell >> 8);
    reg_[0x0F] = static_cast<std::uint8_t>(cell);
  }
  int ScanLinesPerRow() const {
    return ((reg_[0x09] & 0x1F) + 1) * ((reg_[0x09] & 0x80) ? 2 : 1);
  }
  // How far a counter value is shifted to form the memory address.
  int AddressShift() const {
    if (reg_[0x14] & 0x40) return 2;  // doubleword
    return (reg_[0x17] & 0x40) ? 0 : 1;  // byte : word
  }
  // Character clocks per step of the address counter.
  int ClocksPerAddress() const {
    if (reg_[0x14] & 0x20) return 4;
    return (reg_[0x17] & 0x08) ? 2 : 1;
  }
  int RowAdvance() const { return 2 * reg_[0x13]; }  // counter units
};

}  // namespace pc
