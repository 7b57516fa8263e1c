// Palette DAC. Ports: 3C7h read index, 3C8h write index, 3C9h data.
//
// 256 entries of red, green, blue, 6 bits each (0..63). After an index is set,
// each access to 3C9h moves through red, green, blue and then on to the next
// entry by itself, wrapping from 255 to 0.
#pragma once

#include <cstdint>

namespace platform {

class Dac {
 public:
  static constexpr int kComponents = 768;

  void SetWriteIndex(std::uint8_t index) { write_pos_ = index * 3; }
  void SetReadIndex(std::uint8_t index) { read_pos_ = index * 3; }
  void WriteData(std::uint8_t value) {
    rgb_[write_pos_] = value & 0x3F;
    write_pos_ = (write_pos_ + 1) % kComponents;
  }
  std::uint8_t ReadData() {
    std::uint8_t v = rgb_[read_pos_];
    read_pos_ = (read_pos_ + 1) % kComponents;
    return v;
  }

  const std::uint8_t* Components() const { return rgb_; }  // 768 x 0..63
  void Load(const std::uint8_t* components, int first_entry, int entries);

 private:
  int write_pos_ = 0;
  int read_pos_ = 0;
  std::uint8_t rgb_[kComponents] = {};
};

}  // namespace platform
