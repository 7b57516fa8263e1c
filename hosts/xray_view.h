// The 16:9 x-ray view: the frame as the monitor showed it, 4:3 at the left
// (960x720), the x-ray panel (xray_panel.h) at the right, as one picture.
// With --xray the recorder encodes it and the frame dumps write it beside
// each frame (the window scales the frame and the panel each on its own).
// No SDL here.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/frame_scaler.h"
#include "hosts/window_picture.h"
#include "hosts/xray_panel.h"

namespace platform {

constexpr int kXrayPictureWidth = 960;   // pixels: 320x200 as 3x3.6, 640x400 as 1.5x1.8
constexpr int kXrayViewWidth = kXrayPictureWidth + kXrayPanelWidth;  // 1280
constexpr int kXrayViewHeight = kXrayPanelHeight;                     // 720

class XrayView {
 public:
  XrayView();
  // Brings `pixels` (kXrayViewWidth x kXrayViewHeight ARGB8888) up to date
  // with `packet`. `changed` (one flag a row) gets 1 for rows that changed;
  // after Invalidate, or on the first call, every row is drawn and flagged.
  // Returns whether any row changed.
  bool Compose(const FramePacket& packet, const XrayInfo& info, std::uint32_t* pixels, std::uint8_t* changed);
  void Invalidate() { all_ = true; }

 private:
  FrameScaler scaler_{kXrayPictureWidth, kXrayViewHeight};
  XrayPanel panel_;
  std::vector<std::uint32_t> panel_pixels_;
  std::vector<std::uint8_t> panel_rows_;  // rows the panel drew again
  KeptFrame kept_;
  std::vector<RowSpan> source_changed_;
  std::vector<RowSpan> written_;  // output rows the scaler wrote
  std::uint8_t palette_[768] = {};
  std::uint32_t lut_[256] = {};
  int width_ = 0, height_ = 0;
  bool all_ = true;
};

// ARGB8888 to planar 4:2:0, BT.709 limited range, as FrameScaler::ToYuv420
// writes it; `width` and `height` even.
void ArgbToYuv420(const std::uint32_t* argb, int width, int height, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v);
// ARGB8888 to interleaved r, g, b.
void ArgbToRgb(const std::uint32_t* argb, int n, std::uint8_t* rgb);

}  // namespace platform
