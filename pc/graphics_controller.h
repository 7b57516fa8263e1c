// Graphics controller. Ports: 3CEh index, 3CFh data.
//
//   04h read map select: the plane an unchained CPU read returns.
//   05h mode: bit 6 256-colour shift mode, bit 4 odd/even.
//   06h miscellaneous: bit 0 graphics (not text), bit 1 chain odd/even,
//       bits 2-3 memory map (01b: A000h, 64 KB).
#pragma once

#include <cstdint>

namespace platform {

class GraphicsController {
 public:
  static constexpr int kRegisters = 9;

  void WriteIndex(std::uint8_t index) { index_ = index; }
  std::uint8_t ReadIndex() const { return index_; }
  void WriteData(std::uint8_t value) {
    if (index_ < kRegisters) reg_[index_] = value;
  }
  std::uint8_t ReadData() const { return index_ < kRegisters ? reg_[index_] : 0xFF; }

  std::uint8_t reg(int i) const { return reg_[i]; }
  int ReadPlane() const { return reg_[0x04] & 3; }
  bool GraphicsMode() const { return reg_[0x06] & 0x01; }

  void Reset(const std::uint8_t (&values)[kRegisters]);

 private:
  std::uint8_t index_ = 0;
  std::uint8_t reg_[kRegisters] = {};
};

}  // namespace platform
