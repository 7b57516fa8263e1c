// wux's PNG input: a 320x200 8-bit indexed PNG whose palette is a VGA palette
// scaled to 8 bits, turned back into the 0..63 palette and the 64000 indices
// of a WUX picture. The files come from anywhere: every fault, however the
// file is damaged, is one line of error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png_picture {

struct Picture {
  std::array<std::uint8_t, 768> palette{};  // r,g,b of 256 entries, 0..63
  std::vector<std::uint8_t> pixels;         // 64000 indices, row-major
};

// Decodes the PNG in `data`; false with a one-line *error that begins with
// `name` when it is no such picture.
bool Decode(const std::uint8_t* data, std::size_t size, const std::string& name, Picture* out, std::string* error);

// Reads and decodes the file at `path`.
bool Read(const std::string& path, Picture* out, std::string* error);

}  // namespace png_picture
