// WUX01 title cards to write into a test's scratch show folder (a ScratchDir).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/types.h"
#include "tests/support/scratch_dir.h"

namespace testing_support {

// Component k of the palette is k % 64: every level 0..63 occurs.
inline graphics::Palette CardPalette() {
  graphics::Palette p;
  for (int k = 0; k < 768; ++k) p[k] = static_cast<std::uint8_t>(k % 64);
  return p;
}

// Pixel i is at column i % 320 and row i / 320, and gets (row + column + seed) mod 256, which
// gives diagonal bands. For example, with seed 0, pixel 321 (row 1, column 1) gets 2.
inline std::vector<std::uint8_t> CardPixels(std::uint8_t seed) {
  std::vector<std::uint8_t> px(graphics::kFrameBytes);
  for (int i = 0; i < graphics::kFrameBytes; ++i) px[i] = static_cast<std::uint8_t>((i / 320 + i % 320 + seed) & 0xFF);
  return px;
}

// Writes the 5-byte magic, the 768 palette components and then the pixels as given, so the file is
// 773 bytes plus the pixel count.
inline void WriteWux01(const std::string& path, const graphics::Palette& palette,
                       const std::vector<std::uint8_t>& pixels) {
  std::ofstream out(path, std::ios::binary);
  out.write("WUX01", 5);
  out.write(reinterpret_cast<const char*>(palette.data()), 768);
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

// Built once on first call and kept for the process; callers hold a reference to the same list.
inline const std::vector<std::string>& TitleCardNames() {
  static const std::vector<std::string> names = {"KAMBREL.WUX",  "VECTORS.WUX", "PLASMAP.WUX", "SCROLLS.WUX",
                                                 "SHADEBBS.WUX", "SURFACE.WUX", "THEEND.WUX"};
  return names;
}

}  // namespace testing_support
