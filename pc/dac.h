// Palette DAC. Ports: 3C7h read index, 3C8h write index, 3C9h data.
//
// 256 entries of red, green, blue, 6 bits each (0..63). After an index is set,
// each access to 3C9h moves through red, green, blue and then on to the next
// entry by itself, wrapping from 255 to 0.
#pragma once

#include <cstdint>

namespace pc {

class Dac {
 public:
  static constexpr int kComponents = 768;

  void SetWriteIndex(std::uint8_t index) { write_pos_ = index * 3; }
  void SetReadIndex(std::uint8_t index) { read_pos_ = index * 3; }
  void WriteData(std::uint8_t value) {
    rgb_[write_pos_] = value & 0x3F;
    MarkWritten(write_pos_ / 3);
    write_pos_ = (write_pos_ + 1) % kComponents;
  }
  std::uint8_t ReadData() {
    std::uint8_t v = rgb_[read_pos_];
    read_pos_ = (read_pos_ + 1) % kComponents;
    return v;
  }

  const std::uint8_t* Components() const { return rgb_; }  // 768 x 0..63
  void Load(const std::uint8_t* components, int first_entry, int entries);

  // Back in range after another process wrote here: true when something was not.
  bool Mend();

  // Entries written since the last ClearWritten, one bit each (entry e: byte e/8, bit e%8).
  const std::uint8_t* Written() const { return written_; }
  void ClearWritten() {
    for (std::uint8_t& b : written_) b = 0;
  }

 private:
  int write_pos_ = 0;
  int read_pos_ = 0;
  std::uint8_t rgb_[kComponents] = {};
  std::uint8_t written_[32] = {};

  void MarkWritten(int entry) { written_[entry >> 3] |= static_cast<std::uint8_t>(1u << (entry & 7)); }
};

}  // namespace pc
