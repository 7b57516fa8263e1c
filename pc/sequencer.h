// Sequencer. Ports: 3C4h index, 3C5h data.
//
//   01h clocking mode: bit 5 screen off (refresh stops, memory kept).
//   02h map mask: bits 0-3 select the planes a CPU write reaches.
//   04h memory mode: bit 3 chain-4 (linear 256-colour addressing),
//       bit 2 odd/even disable.
#pragma once

#include <cstdint>

#include "pc/indexed_registers.h"

namespace pc {

class Sequencer : public IndexedRegisters<5> {
 public:
  bool ScreenOff() const { return reg_[0x01] & 0x20; }
  std::uint8_t MapMask() const { return reg_[0x02] & 0x0F; }
  bool Chain4() const { return reg_[0x04] & 0x08; }
};

}  // namespace pc
