// The 16:9 x-ray view: the frame as the monitor showed it, 4:3 at the left
// (960x720), the x-ray panel (xray_panel.h) at the right, as one picture.
// With --xray the recorder encodes it and the frame dumps write it beside
// each frame (the window scales the frame and the panel each on its own).
// No SDL here.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/picture/frame_scaler.h"
#include "hosts/window/window_picture.h"
#include "hosts/xray/xray_panel.h"

namespace hosts {

constexpr int kXrayPictureWidth = 960;   // pixels: 320x200 as 3x3.6, 640x400 as 1.5x1.8
constexpr int kXrayViewWidth = kXrayPictureWidth + kXrayPanelWidth;  // 1280
constexpr int kXrayViewHeight = kXrayPanelHeight;                     // 720

class XrayView {
 public:
  // Brings `pixels` (kXrayViewWidth x kXrayViewHeight ARGB8888, what the
  // previous call left there) up to date with `packet`, drawing only what
  // changed; the first call draws all of it.
  void Compose(const pc::FramePacket& packet, const XrayInfo& info, std::uint32_t* pixels);

 private:
  PictureComposer composer_;  // the frame at its own size, as the window composes it
  Picture picture_;
  FrameScaler scaler_{kXrayPictureWidth, kXrayViewHeight};
  XrayPanel panel_;
  // Given to the panel so it draws only what changed; the view needs no row flags.
  std::vector<std::uint8_t> panel_rows_ = std::vector<std::uint8_t>(kXrayPanelHeight);
};

// ARGB8888 to planar 4:2:0, BT.709 limited range, as FrameScaler::ToYuv420
// writes it; `width` and `height` even.
void ArgbToYuv420(const std::uint32_t* argb, int width, int height, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v);
// ARGB8888 to interleaved r, g, b.
void ArgbToRgb(const std::uint32_t* argb, int n, std::uint8_t* rgb);

}  // namespace hosts
