/*
 * Composes the 1280x720 view into a caller's buffer and reports which of its rows changed. Frame
 * size and palette are remembered between calls; a change in either, or Invalidate, redraws and
 * flags everything. The frame goes through a palette lookup table and the scaler, limited to the
 * rows KeptFrame reports changed. The panel draws into its own buffer, which keeps its previous
 * picture, and only rows that differ from the view are copied across.
 */
#include "hosts/xray_view.h"

#include <algorithm>
#include <cstring>

#include "hosts/window_picture.h"

namespace platform {

XrayView::XrayView()
    : panel_pixels_(static_cast<std::size_t>(kXrayPanelWidth) * kXrayPanelHeight), panel_rows_(kXrayPanelHeight) {}

bool XrayView::Compose(const FramePacket& packet, const XrayInfo& info, std::uint32_t* pixels, std::uint8_t* changed) {
  const Frame& frame = packet.frame;
  const int w = frame.width, h = frame.height;
  bool all = all_;
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    all = true;
  }
  // Every pixel's colour may move with the palette, so the 256-entry ARGB table is rebuilt and the
  // whole view redrawn.
  if (all || std::memcmp(palette_, frame.palette, sizeof palette_) != 0) {
    std::memcpy(palette_, frame.palette, sizeof palette_);
    for (int i = 0; i < 256; ++i) lut_[i] = ArgbOf(palette_, i);
    all = true;
  }
  // The picture: only output pixels that show a changed source pixel.
  source_changed_.resize(static_cast<std::size_t>(h));
  kept_.Update(frame, source_changed_.data());
  const bool any_source = all || std::any_of(source_changed_.begin(), source_changed_.end(),
                                             [](RowSpan r) { return !r.empty(); });
  // Every flag starts at 0 unless all is redrawn, so nothing from the caller's last call carries
  // over.
  std::fill(changed, changed + kXrayViewHeight, all ? 1 : 0);
  if (any_source) {
    written_.resize(kXrayViewHeight);
    scaler_.ToPixels32(frame, lut_, pixels, kXrayViewWidth, all ? nullptr : source_changed_.data(), written_.data());
    for (int y = 0; y < kXrayViewHeight; ++y) changed[y] |= !written_[y].empty();
  }
  // The panel: rows it drew again that differ from what the view holds.
  std::fill(panel_rows_.begin(), panel_rows_.end(), 0);
  panel_.Render(packet, info, panel_pixels_.data(), kXrayPanelWidth, panel_rows_.data());
  for (int y = 0; y < kXrayPanelHeight; ++y) {
    if (!all && !panel_rows_[y]) continue;
    const std::uint32_t* src = panel_pixels_.data() + static_cast<std::size_t>(y) * kXrayPanelWidth;
    std::uint32_t* dst = pixels + static_cast<std::size_t>(y) * kXrayViewWidth + kXrayPictureWidth;
    // A row the panel drew again but identically is neither copied nor flagged.
    if (!all && std::memcmp(src, dst, kXrayPanelWidth * 4) == 0) continue;
    std::memcpy(dst, src, kXrayPanelWidth * 4);
    changed[y] = 1;
  }
  all_ = false;
  // The flags hold only 0 or 1, so finding a 1 answers whether any row changed.
  return std::find(changed, changed + kXrayViewHeight, 1) != changed + kXrayViewHeight;
}

void ArgbToYuv420(const std::uint32_t* argb, int width, int height, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
  // BT.709 limited range in 1/65536 steps: Y = 16 + 219*(0.2126 R + 0.7152 G + 0.0722 B)/255.
  auto luma = [](std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return static_cast<std::uint8_t>((1048576 + 11966 * r + 40254 * g + 4064 * b + 32768) >> 16);
  };
  for (int i = 0; i < width * height; ++i) y[i] = luma(argb[i]);
  for (int cy = 0; cy < height / 2; ++cy)
    for (int cx = 0; cx < width / 2; ++cx) {
      int r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        const std::uint32_t p = argb[(2 * cy + k / 2) * width + 2 * cx + k % 2];
        r += (p >> 16) & 0xFF;
        g += (p >> 8) & 0xFF;
        b += p & 0xFF;
      }
      // Cb = 128 + 224*(B-Y')/1.8556/255, Cr = 128 + 224*(R-Y')/1.5748/255, over the four pixels' sums.
      const double yl = 0.2126 * r + 0.7152 * g + 0.0722 * b;
      // A grey block has b and r equal to yl, so Cb and Cr come out at 128.
      const double cb = 128 + 224.0 * (b - yl) / 1.8556 / 255 / 4, cr = 128 + 224.0 * (r - yl) / 1.5748 / 255 / 4;
      u[cy * (width / 2) + cx] = static_cast<std::uint8_t>(std::clamp(cb + 0.5, 0.0, 255.0));
      v[cy * (width / 2) + cx] = static_cast<std::uint8_t>(std::clamp(cr + 0.5, 0.0, 255.0));
    }
}

void ArgbToRgb(const std::uint32_t* argb, int n, std::uint8_t* rgb) {
  for (int i = 0; i < n; ++i) {
    rgb[3 * i] = static_cast<std::uint8_t>(argb[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(argb[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(argb[i]);
  }
}

}  // namespace platform
