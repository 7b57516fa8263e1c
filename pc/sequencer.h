// Sequencer. Ports: 3C4h index, 3C5h data.
//
//   01h clocking mode: bit 5 screen off (refresh stops, memory kept).
//   02h map mask: bits 0-3 select the planes a CPU write reaches.
//   04h memory mode: bit 3 chain-4 (linear 256-colour addressing),
//       bit 2 odd/even disable.
#pragma once

#include <cstdint>

namespace platform {

class Sequencer {
 public:
  static constexpr int kRegisters = 5;

  void WriteIndex(std::uint8_t index) { index_ = index; }
  std::uint8_t ReadIndex() const { return index_; }
  void WriteData(std::uint8_t value) {
    if (index_ < kRegisters) reg_[index_] = value;
  }
  std::uint8_t ReadData() const { return index_ < kRegisters ? reg_[index_] : 0xFF; }
  std::uint8_t index() const { return index_; }

  std::uint8_t reg(int i) const { return reg_[i]; }
  void set_reg(int i, std::uint8_t v) { reg_[i] = v; }

  bool ScreenOff() const { return reg_[0x01] & 0x20; }
  std::uint8_t MapMask() const { return reg_[0x02] & 0x0F; }
  bool Chain4() const { return reg_[0x04] & 0x08; }

  void Reset(const std::uint8_t (&values)[kRegisters]);

 private:
  std::uint8_t index_ = 0;
  std::uint8_t reg_[kRegisters] = {};
};

}  // namespace platform
