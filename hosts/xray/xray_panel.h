// The x-ray panel: how the frame on screen is made, drawn beside it. Called
// by the window host (F2) and, with --xray, by the recorder and the frame
// dumps (through xray_view.h). Pure: a frame packet and a few words about
// the show in, 32-bit pixels (ARGB8888) out; it never touches the machine.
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
#include <string>
#include <vector>

#include "pc/machine_state.h"

namespace hosts {

constexpr int kXrayPanelWidth = 320;   // pixels
constexpr int kXrayPanelHeight = 720;  // pixels: beside a 960x720 picture, 16:9 in all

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

// What the panel says about the show apart from the frame packet.
struct XrayInfo {
  std::string program, scene;
  double fps = 0;  // frames a second shown (the window's) or written (70.086)
};
// The program and scene the link names now, with `fps`.
XrayInfo XrayInfoOf(const pc::HostLink& link, double fps);

class XrayPanel {
 public:
  // Draws the panel for `packet` into `out`, kXrayPanelWidth x
  // kXrayPanelHeight pixels, `stride` pixels a row. Register values that
  // changed in the last half second are highlighted.
  void Render(const pc::FramePacket& packet, const XrayInfo& info, std::uint32_t* out, int stride) {
    Render(packet, info, out, stride, nullptr);
  }
  // The same, for an `out` that holds this panel's previous picture: draws
  // only the parts whose contents changed and sets `changed` (one flag a
  // panel row) for their rows, leaving the other flags as they are. A null
  // `changed` draws everything.
  void Render(const pc::FramePacket& packet, const XrayInfo& info, std::uint32_t* out, int stride,
              std::uint8_t* changed);

 private:
  void DrawPalette(const pc::FramePacket& packet, std::uint32_t* out, int stride) const;
  void DrawRegisters(const pc::FramePacket& packet, std::uint32_t* out, int stride) const;
  void DrawMemory(const pc::FramePacket& packet, std::uint32_t* out, int stride);

  std::vector<std::string> last_values_;
  std::vector<std::uint64_t> changed_at_;  // frame number of each line's last change
  bool drawn_ = false;                     // out holds a picture drawn by this panel
  // What the drawn parts show, to tell whether they change.
  std::uint8_t palette_[768] = {};
  std::uint8_t palette_written_[32] = {};
  std::vector<RegisterLine> lines_;
  std::vector<std::uint8_t> fresh_;        // each line highlighted
  std::uint32_t register_border_ = 0;      // ARGB of the border swatch
  std::vector<std::uint8_t> map_key_;      // what the memory map shows: registers, then sampled bytes
  std::vector<std::uint8_t> key_scratch_;
  std::vector<std::uint8_t> shown_;        // ShownCells for shown_for_
  std::vector<std::uint8_t> shown_for_;    // the registers ShownCells was worked out for
};

}  // namespace hosts
