/*
 * Builds one view picture a frame packet: the composed frame scaled into the left 960 columns, and
 * the x-ray panel drawn over its own previous picture in the right 320, each only where something
 * changed. The YUV and RGB converters turn the finished ARGB view into the layouts a recorder or
 * dump writes.
 */
#include "hosts/xray/xray_view.h"

#include <algorithm>

namespace hosts {

void XrayView::Compose(const pc::FramePacket& packet, const XrayInfo& info, std::uint32_t* pixels) {
  composer_.Compose(packet.frame, &picture_);
  // Scales only the rows the composer marked changed, or all rows when it asks for a repaint.
  // ClearChanges comes after, so the next call sees only its own frame's changes.
  scaler_.Scale32(picture_.pixels.data(), picture_.width, picture_.height, picture_.width, pixels, kXrayViewWidth,
                  picture_.repaint ? nullptr : picture_.changed.data());
  picture_.ClearChanges();
  // The panel draws into its part of the view, over its own previous picture.
  panel_.Render(packet, info, pixels + kXrayPictureWidth, kXrayViewWidth, panel_rows_.data());
}

void ArgbToYuv420(const std::uint32_t* argb, int width, int height, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
  // BT.709 limited range in 1/65536 steps: Y = 16 + 219*(0.2126 R + 0.7152 G + 0.0722 B)/255.
  auto luma = [](std::uint32_t p) {
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // 1048576 is 16 in 1/65536 steps and 32768 rounds; white gives 235, black 16.
    return static_cast<std::uint8_t>((1048576 + 11966 * r + 40254 * g + 4064 * b + 32768) >> 16);
  };
  for (int i = 0; i < width * height; ++i) y[i] = luma(argb[i]);
  for (int cy = 0; cy < height / 2; ++cy)
    for (int cx = 0; cx < width / 2; ++cx) {
      int r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        // k walks the 2x2 block: 0 and 1 on row 2cy, 2 and 3 on the row below.
        const std::uint32_t p = argb[(2 * cy + k / 2) * width + 2 * cx + k % 2];
        r += (p >> 16) & 0xFF;
        g += (p >> 8) & 0xFF;
        b += p & 0xFF;
      }
      // Cb = 128 + 224*(B-Y')/1.8556/255, Cr = 128 + 224*(R-Y')/1.5748/255, over the four pixels' sums.
      const double yl = 0.2126 * r + 0.7152 * g + 0.0722 * b;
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

}  // namespace hosts
