/*
 * Works out what the x-ray panel says about a snapshot, from the snapshot alone. MapPointOf places
 * a plane byte on the 1280-wide memory map, and PlaneIndexAt undoes it by finding the byte under a
 * map point. ShownCells replays the scanout's address counter through ScanShapeOf and marks each
 * map cell a shown byte falls in. DescribeRegisters turns the same ScanShape into the panel's
 * name, value and words lines.
 */
#include "hosts/xray/xray_reading.h"

#include <algorithm>

namespace hosts {
namespace {

constexpr int kPlaneBytes = pc::VgaMemory::kPlaneSize;
constexpr int kMemoryPixels = 4 * kPlaneBytes;  // 262144
constexpr int kBankColumns = MemoryMap::kColumns / 4;  // 320: a chain-4 bank's width

}  // namespace

// Unchained, plane 2 at offset 100 is memory pixel 402, so x 402, y 0. Chain-4, offset 6 plane 3
// falls in bank 6&3 = 2 at ring byte 4|3 = 7, so x 640+7 = 647, y 0. An offset with its low bits 0
// lands in bank 0 at ring byte offset|plane, the CPU's own address.
MapPoint MapPointOf(bool chained, int plane, std::uint16_t offset) {
  if (!chained) {
    const int i = offset * 4 + plane;
    return {i % MemoryMap::kColumns, i / MemoryMap::kColumns};
  }
  const int bank = offset & 3;
  const int ring = (offset & ~3) | plane;
  return {bank * kBankColumns + ring % kBankColumns, ring / kBankColumns};
}

// Chained x 647, y 0 gives bank 2 and ring 7, so plane 3 at offset 4|2 = 6, index 3*65536+6.
// Points in the part-filled last row past the 262144 memory pixels, or past a bank's 65536 ring
// bytes, give -1.
int PlaneIndexAt(bool chained, int x, int y) {
  if (!chained) {
    const int i = y * MemoryMap::kColumns + x;
    if (i >= kMemoryPixels) return -1;
    return (i & 3) * kPlaneBytes + (i >> 2);
  }
  const int bank = x / kBankColumns;
  const int ring = y * kBankColumns + x % kBankColumns;
  if (ring >= kPlaneBytes) return -1;
  return (ring & 3) * kPlaneBytes + ((ring & ~3) | bank);
}

std::vector<std::uint8_t> ShownCells(const pc::XraySnapshot& x) {
  std::vector<std::uint8_t> cells(static_cast<std::size_t>(MemoryMap::kCellsX) * MemoryMap::kCellsY, 0);
  const ScanShape s = ScanShapeOf(x);
  if (!s.graphics) return cells;
  // As the scanout walks it: 200 picture rows of two scan lines each.
  int previous_row = -1;
  // A picture row repeats while 2y / lines_per_row stays the same, so only its first scan line is
  // walked. With shift 2, per_address 1, advance 80 and start 0, row 1 dot 5 gives counter 81,
  // address 324, plane 1. Chained, that is ring byte 325, map x 5, y 1.
  for (int y = 0; y < 200; ++y) {
    const int row = (2 * y) / s.lines_per_row;
    if (row == previous_row) continue;
    previous_row = row;
    // The 16-bit casts make the counter and address wrap mod 65536, so a start near the top of
    // memory continues at its bottom.
    const auto row_counter = static_cast<std::uint16_t>(s.start + row * s.advance);
    for (int dot = s.pan; dot < 320 + s.pan; ++dot) {
      const auto counter = static_cast<std::uint16_t>(row_counter + (dot >> 2) / s.per_address);
      const auto address = static_cast<std::uint16_t>(counter << s.shift);
      const MapPoint p = MapPointOf(x.chained, dot & 3, address);
      cells[static_cast<std::size_t>(p.y / MemoryMap::kCellH) * MemoryMap::kCellsX + p.x / MemoryMap::kCellW] = 1;
    }
  }
  return cells;
}

std::vector<RegisterLine> DescribeRegisters(const pc::XraySnapshot& x) {
  const ScanShape s = ScanShapeOf(x);
  std::vector<RegisterLine> lines;
  const int mode = x.bios_mode;
  lines.push_back({"MODE", FormatText("%02Xh", mode),
                   !s.graphics ? "80x25 text"
                   : x.chained ? "320x200x256, chain-4"
                               : "320x200x256, unchained"});
  if (s.graphics) {
    const MapPoint at = MapPointOf(x.chained, 0, static_cast<std::uint16_t>(s.start << s.shift));
    lines.push_back({"START", FormatText("%04X", s.start), FormatText("view at x %d, y %d", at.x, at.y)});
    // Bytes of memory from one stored row to the next: the ring's own in
    // chain-4, all four planes' unchained.
    const int pitch = (s.advance << s.shift) * (x.chained ? 1 : 4);
    lines.push_back({"OFFSET", FormatText("%02X", x.crtc[0x13]), FormatText("rows %d bytes apart", pitch)});
    // Stored rows in 400 scan lines, rounded up and at least 1: 2 lines a row gives 200, 3 gives
    // 134.
    const int rows = std::max(1, (400 + s.lines_per_row - 1) / s.lines_per_row);
    lines.push_back({"MAXSCAN", FormatText("%02X", x.crtc[0x09]),
                     FormatText("%d rows of %d lines%s", rows, s.lines_per_row, (x.crtc[0x09] & 0x80) ? " (2x)" : "")});
  } else {
    lines.push_back({"START", FormatText("%04X", s.start), FormatText("text from cell %d", s.start)});
    lines.push_back({"OFFSET", FormatText("%02X", x.crtc[0x13]), FormatText("rows %d cells apart", s.advance)});
    lines.push_back({"MAXSCAN", FormatText("%02X", x.crtc[0x09]), FormatText("%d-line character cells", (x.crtc[0x09] & 0x1F) + 1)});
  }
  lines.push_back({"MEMORY", FormatText("%02X", x.sequencer[0x04]),
                   x.chained ? "one 64 KB ring (chain-4)" : FormatText("planes apart, mask %X", x.sequencer[0x02] & 0x0F)});
  const char* addressing = s.shift == 2 ? "doubleword" : s.shift == 1 ? "word" : "byte";
  lines.push_back({"ADDRESS", FormatText("%02X %02X", x.crtc[0x14], x.crtc[0x17]),
                   s.per_address == 1 ? FormatText("%s addressing", addressing)
                                      : FormatText("%s, count by %d", addressing, s.per_address)});
  lines.push_back({"PANNING", FormatText("%02X", x.attribute[0x13]),
                   s.graphics ? FormatText("picture %d px left", s.pan) : FormatText("text %d px left", x.attribute[0x13] & 7)});
  lines.push_back({"BORDER", FormatText("%02X", x.attribute[0x11]), FormatText("overscan is entry %d", x.attribute[0x11])});
  // The sequencer's off bit is tested before video_enabled, so with both set the words read
  // "refresh stopped".
  const bool off = x.sequencer[0x01] & 0x20;
  lines.push_back({"SCREEN", off || !x.video_enabled ? "off" : "on",
                   off                 ? "refresh stopped: black"
                   : !x.video_enabled ? "palette being set: black"
                                      : "refreshed from memory"});
  return lines;
}

}  // namespace hosts
