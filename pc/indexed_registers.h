// A register file behind an index port and a data port, as the CRT
// controller, sequencer, graphics controller and attribute controller have.
// A data access past the last register writes nothing and reads FFh, as
// the open bus does.
#pragma once

#include <cstdint>
#include <cstring>

namespace pc {

template <int N>
class IndexedRegisters {
 public:
  static constexpr int kRegisters = N;

  void WriteIndex(std::uint8_t index) { index_ = index; }
  std::uint8_t ReadIndex() const { return index_; }
  void WriteData(std::uint8_t value) {
    if (index_ < kRegisters) reg_[index_] = value;
  }
  std::uint8_t ReadData() const { return index_ < kRegisters ? reg_[index_] : 0xFF; }

  std::uint8_t reg(int i) const { return reg_[i]; }
  void set_reg(int i, std::uint8_t v) { reg_[i] = v; }

  // A mode set: every register from the mode's table, the index back to 0.
  void Reset(const std::uint8_t (&values)[kRegisters]) {
    std::memcpy(reg_, values, sizeof reg_);
    index_ = 0;
  }

 protected:
  std::uint8_t index_ = 0;
  std::uint8_t reg_[kRegisters] = {};
};

}  // namespace pc
