#include "assets/common/wux_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wux {
namespace {

constexpr std::size_t kPixels = 64000;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutMagic(std::vector<std::uint8_t>& out, const char* magic) {
  for (int i = 0; i < 5; ++i) out.push_back(static_cast<std::uint8_t>(magic[i]));
}

struct Run {
  std::uint32_t start, length;  // pixel offset 0..63999, pixel count 1..64000
};

// Maximal stretches of equal pixels, in screen order.
std::vector<Run> Stretches(const std::vector<std::uint8_t>& pixels) {
  std::vector<Run> out;
  std::uint32_t start = 0;
  for (std::uint32_t p = 1; p <= kPixels; ++p) {
    if (p == kPixels || pixels[p] != pixels[start]) {
      out.push_back({start, p - start});
      start = p;
    }
  }
  return out;
}

std::vector<std::uint8_t> Encode01(const Picture& picture) {
  std::vector<std::uint8_t> out;
  out.reserve(5 + 768 + kPixels);
  PutMagic(out, "WUX01");
  out.insert(out.end(), picture.palette.begin(), picture.palette.end());
  out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
  return out;
}

// A run costs 5 bytes (4 in the table, 1 colour byte) and saves its length in
// literals, so every stretch longer than 5 pixels is a run and no other is.
// The table must not be empty: without such a stretch the longest one (the
// first of equals) is the cheapest run to add.
std::vector<std::uint8_t> Encode03(const Picture& picture) {
  const std::vector<Run> stretches = Stretches(picture.pixels);
  std::vector<Run> runs;
  for (const Run& s : stretches)
    if (s.length > 5) runs.push_back(s);
  if (runs.empty()) {
    Run best = stretches.front();
    for (const Run& s : stretches)
      if (s.length > best.length) best = s;
    runs.push_back(best);
  }
  std::vector<std::uint8_t> out;
  out.reserve(775 + 5 * runs.size() + 64000);
  PutMagic(out, "WUX03");
  Put16(out, 775 + 4 * static_cast<std::uint32_t>(runs.size()));  // at most 10667 runs: fits 16 bits
  out.insert(out.end(), picture.palette.begin(), picture.palette.end());
  for (const Run& r : runs) {
    Put16(out, r.start);
    Put16(out, r.length);  // a whole-picture run of 64000 still fits 16 bits
  }
  std::uint32_t p = 0;
  for (const Run& r : runs) {
    out.insert(out.end(), picture.pixels.begin() + p, picture.pixels.begin() + r.start);
    out.push_back(picture.pixels[r.start]);
    p = r.start + r.length;
  }
  out.insert(out.end(), picture.pixels.begin() + p, picture.pixels.end());
  return out;
}

// Each stretch is independent: 127-pixel runs of 2 bytes, and a remainder of
// r pixels as r literals when that is cheaper (r = 1, or r = 2 at equal cost)
// and the colour allows literals (0..127).
std::vector<std::uint8_t> Encode04(const Picture& picture) {
  std::vector<std::uint8_t> out;
  out.reserve(773 + 2 * 64000);
  PutMagic(out, "WUX04");
  out.insert(out.end(), picture.palette.begin(), picture.palette.end());
  for (const Run& s : Stretches(picture.pixels)) {
    const std::uint8_t colour = picture.pixels[s.start];
    std::uint32_t left = s.length;
    while (left > 0) {
      if (colour < 128 && left <= 2) {
        out.insert(out.end(), left, colour);
        break;
      }
      const std::uint32_t n = left < 127 ? left : 127;
      out.push_back(static_cast<std::uint8_t>(128 + n));
      out.push_back(colour);
      left -= n;
    }
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> Encode(const Picture& picture, Variant variant) {
  if (picture.pixels.size() != kPixels) return {};
  switch (variant) {
    case Variant::k01:
      return Encode01(picture);
    case Variant::k03:
      return Encode03(picture);
    case Variant::k04:
      return Encode04(picture);
  }
  return {};
}

bool WriteFile(const std::string& path, const Picture& picture, Variant variant, std::string* error) {
  if (picture.pixels.size() != kPixels) {
    if (error) *error = path + ": a picture holds 64000 pixels, not " + std::to_string(picture.pixels.size());
    return false;
  }
  const std::vector<std::uint8_t> bytes = Encode(picture, variant);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot open " + path + " for writing: " + std::strerror(errno);
    return false;
  }
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !closed) {
    if (error) *error = "error writing " + path;
    return false;
  }
  return true;
}

}  // namespace wux
