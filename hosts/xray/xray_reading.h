// What an x-ray snapshot says, apart from drawing it: the registers in
// words, where each byte of video memory lies on the panel's memory map, and
// which of them the display shows. Used by the panel (xray_panel.h).
//
// The memory map shows the 256 KB of the four planes as 1280 x 205 "memory
// pixels" (the last row part-filled), each the byte's colour in the current
// palette:
//   unchained: memory pixel i is plane i%4 at plane offset i/4, so a row is
//       320 offsets of all four planes, as the display's dot stream takes them;
//   chain-4:  four banks of 320 x 205 side by side; bank 0 is the 64 KB ring
//       the CPU sees (ring byte A: plane A%4, offset A with its low bits
//       clear), banks 1-3 the plane bytes the ring leaves out.
// The panel draws it at one cell per 4x3 memory pixels.
//
// In text mode the map holds what text mode keeps in memory: the character
// plane (0) at the left, the attribute plane (1) at the right, each a
// stored row of 80 cells (a cell at every even offset) on two map rows, a
// cell two map columns wide. A character shows as the grey of its code, an
// attribute as its foreground over its background colour. The page the
// display shows is the first 25 rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/host_link.h"

namespace hosts {

struct MemoryMap {
  static constexpr int kColumns = 1280;  // memory pixels a row
  static constexpr int kRows = 205;      // 262144 / 1280, rounded up
  static constexpr int kCellW = 4, kCellH = 3;  // memory pixels a cell of the drawn map
  static constexpr int kCellsX = kColumns / kCellW;                 // 320
  static constexpr int kCellsY = (kRows + kCellH - 1) / kCellH;     // 69
};

struct MapPoint {
  int x = 0, y = 0;  // memory pixels
  bool operator==(const MapPoint&) const = default;
};

// Where the byte of `plane` at plane offset `offset` lies on the map.
MapPoint MapPointOf(bool chained, int plane, std::uint16_t offset);
// The byte at a map point: plane * 65536 + offset into XraySnapshot::planes,
// or -1 past the end of memory.
int PlaneIndexAt(bool chained, int x, int y);

// The map cells (MemoryMap::kCellsX x kCellsY, row-major) holding a byte the
// display shows in a graphics frame with these registers; all clear in text mode.
std::vector<std::uint8_t> ShownCells(const pc::XraySnapshot& x);

// One register line of the panel: "START", "3E80", "view at x 0, y 200".
struct RegisterLine {
  std::string name, value, words;
};
std::vector<RegisterLine> DescribeRegisters(const pc::XraySnapshot& x);

// The registers as the scanout reads them.
struct ScanShape {
  bool graphics;
  int shift;         // address counter to memory address
  int per_address;   // character clocks a counter step
  int lines_per_row; // scan lines a stored row
  int advance;       // counter units a row
  int pan;           // pixels, 256-colour pel panning
  std::uint16_t start;
};

inline ScanShape ScanShapeOf(const pc::XraySnapshot& x) {
  ScanShape s;
  s.graphics = x.graphics[0x06] & 0x01;
  s.shift = (x.crtc[0x14] & 0x40) ? 2 : (x.crtc[0x17] & 0x40) ? 0 : 1;
  s.per_address = (x.crtc[0x14] & 0x20) ? 4 : (x.crtc[0x17] & 0x08) ? 2 : 1;
  s.lines_per_row = ((x.crtc[0x09] & 0x1F) + 1) * ((x.crtc[0x09] & 0x80) ? 2 : 1);
  s.advance = 2 * x.crtc[0x13];
  s.pan = (x.attribute[0x13] & 7) >> 1;
  s.start = static_cast<std::uint16_t>(x.crtc[0x0C] << 8 | x.crtc[0x0D]);
  return s;
}

inline std::string FormatText(const char* format, auto... args) {
  char text[96];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace hosts
