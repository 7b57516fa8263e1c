// The picture types every program shares.
#pragma once

#include <array>
#include <cstdint>

namespace graphics {

// 256 entries of red, green, blue, each 0..63; component k belongs to entry k/3.
using Palette = std::array<std::uint8_t, 768>;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;  // 64000

// One 320x200 frame of palette indices, row-major. The screen is one (video
// memory from offset 0); scenes take more from the heap.
struct FrameBuffer {
  std::uint8_t pixels[kFrameBytes];
};

// A sprite is a byte buffer: width and height as 16-bit little-endian words,
// then width*height indices row by row; its users treat index 0 as clear.
inline std::uint16_t SpriteWidth(const std::uint8_t* sprite) {
  return static_cast<std::uint16_t>(sprite[0] | sprite[1] << 8);
}
inline std::uint16_t SpriteHeight(const std::uint8_t* sprite) {
  return static_cast<std::uint16_t>(sprite[2] | sprite[3] << 8);
}
inline const std::uint8_t* SpritePixels(const std::uint8_t* sprite) { return sprite + 4; }

}  // namespace graphics
