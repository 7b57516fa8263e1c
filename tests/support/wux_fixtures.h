// Small WUX files built byte by byte, so the readers are checked against the
// file layout itself rather than against our own writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/types.h"

namespace wux_fixtures {

using Bytes = std::vector<std::uint8_t>;

// Every component a different 0..63 value, so a shifted palette shows.
inline graphics::Palette TestPalette() {
  graphics::Palette p{};
  for (int k = 0; k < 768; ++k) p[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((k * 37 + k / 64) % 64);
  return p;
}

// Literal pixels that differ from their neighbours: 0..127, usable by WUX04.
inline std::uint8_t Literal(std::uint32_t p) { return static_cast<std::uint8_t>((p * 7 + p / 320) % 128); }

inline void Put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline Bytes Header(const char* magic) { return Bytes(magic, magic + 5); }

inline Bytes Wux01(const graphics::Palette& palette, const Bytes& pixels) {
  Bytes out = Header("WUX01");
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

struct RunEntry {
  std::uint32_t start, length;
};

// D written as 775 + 4 * runs unless `data_offset` overrides it.
inline Bytes Wux03(const graphics::Palette& palette, const std::vector<RunEntry>& runs, const Bytes& stream,
                   int data_offset = -1) {
  Bytes out = Header("WUX03");
  Put16(out, data_offset >= 0 ? static_cast<std::uint32_t>(data_offset) : 775 + 4 * static_cast<std::uint32_t>(runs.size()));
  out.insert(out.end(), palette.begin(), palette.end());
  for (const RunEntry& r : runs) {
    Put16(out, r.start);
    Put16(out, r.length);
  }
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

inline Bytes Wux04(const graphics::Palette& palette, const Bytes& packets) {
  Bytes out = Header("WUX04");
  out.insert(out.end(), palette.begin(), palette.end());
  out.insert(out.end(), packets.begin(), packets.end());
  return out;
}

// Writes `bytes` to `path` (in the test's scratch folder); the path back.
inline std::string WriteBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace wux_fixtures
