// Writing WUX picture files. Generators run on the build machine; the same
// picture gives the same bytes on every build. The drawing helpers the
// generators share (float canvas, masks, distance fields, blurs, our block
// type face, reduction to a 0..63 palette) are in assets/common/art.h, in the
// same library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wux {

enum class Variant { k01, k03, k04 };

// One 320x200 picture: palette of 256 entries r,g,b (components 0..63),
// pixels row-major, 64000 palette indices.
struct Picture {
  std::array<std::uint8_t, 768> palette{};
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000);
};

// The smallest valid file of that variant for the picture. Components above 63
// are written as they stand (callers keep them 0..63). WUX03 always holds at
// least one run, as its readers require.
std::vector<std::uint8_t> Encode(const Picture& picture, Variant variant);

// Encode and write to `path`; false with *error set on I/O failure or when the
// picture does not hold 64000 pixels.
bool WriteFile(const std::string& path, const Picture& picture, Variant variant, std::string* error);

}  // namespace wux
