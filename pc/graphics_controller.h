// Graphics controller. Ports: 3CEh index, 3CFh data.
//
//   04h read map select: the plane an unchained CPU read returns.
//   05h mode: bit 6 256-colour shift mode, bit 4 odd/even.
//   06h miscellaneous: bit 0 graphics (not text), bit 1 chain odd/even,
//       bits 2-3 memory map (01b: A000h, 64 KB).
#pragma once

#include "pc/indexed_registers.h"

namespace pc {

class GraphicsController : public IndexedRegisters<9> {
 public:
  int ReadPlane() const { return reg_[0x04] & 3; }
  bool GraphicsMode() const { return reg_[0x06] & 0x01; }
};

}  // namespace pc
