// A scratch show directory for a test, and WUX01 pictures written into it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/types.h"
#include "tests/support/run_program.h"

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kambrel-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Component k of the palette is k % 64: every level 0..63 occurs.
inline graphics::Palette CardPalette() {
  graphics::Palette p;
  for (int k = 0; k < 768; ++k) p[k] = static_cast<std::uint8_t>(k % 64);
  return p;
}

inline std::vector<std::uint8_t> CardPixels(std::uint8_t seed) {
  std::vector<std::uint8_t> px(graphics::kFrameBytes);
  for (int i = 0; i < graphics::kFrameBytes; ++i) px[i] = static_cast<std::uint8_t>((i / 320 + i % 320 + seed) & 0xFF);
  return px;
}

inline void WriteWux01(const std::string& path, const graphics::Palette& palette,
                       const std::vector<std::uint8_t>& pixels) {
  std::ofstream out(path, std::ios::binary);
  out.write("WUX01", 5);
  out.write(reinterpret_cast<const char*>(palette.data()), 768);
  out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

inline const std::vector<std::string>& TitleCardNames() {
  static const std::vector<std::string> names = {"KAMBREL.WUX",  "VECTORS.WUX", "PLASMAP.WUX", "SCROLLS.WUX",
                                                 "SHADEBBS.WUX", "SURFACE.WUX", "THEEND.WUX"};
  return names;
}

}  // namespace testing_support
