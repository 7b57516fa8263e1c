// The x-ray panel: how the frame on screen is made, drawn beside it. Called
// by the window host (F2) and, with --xray, by the recorder and the frame
// dumps (through xray_view.h). Pure: a frame packet and a few words about
// the show in, 32-bit pixels (ARGB8888) out; it never touches the machine.
//
// What the snapshot says (register words, the memory map's geometry):
// xray_reading.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/xray/xray_reading.h"
#include "pc/host_link.h"

namespace hosts {

constexpr int kXrayPanelWidth = 320;   // pixels
constexpr int kXrayPanelHeight = 720;  // pixels: beside a 960x720 picture, 16:9 in all

// What the panel says about the show apart from the frame packet.
struct XrayInfo {
  std::string program, scene;
  double fps = 0;  // frames a second shown (the window's) or written (70.086)
};
// The program and scene named at the frame's retrace, with `fps`.
XrayInfo XrayInfoOf(const pc::FramePacket& packet, double fps);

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
