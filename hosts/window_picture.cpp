/*
 * Turns frames of 8-bit palette indexes into 32-bit ARGB pictures, recolouring only rows whose
 * bytes or palette changed. Compose keeps the last frame in KeptFrame, whose Update marks the rows
 * that differ. Compose then converts those rows through a 256-entry lookup table and sets their
 * flags in Picture::changed. ClearChanges resets those flags and repaint. Layout fits a 4:3 or
 * 16:9 picture and its border into an output area.
 */
#include "hosts/window_picture.h"

#include <algorithm>
#include <cstring>

namespace platform {

void Picture::ClearChanges() {
  std::fill(changed.begin(), changed.end(), 0);
  repaint = false;
}

std::uint32_t ArgbOf(const std::uint8_t* dac, int entry) {
  // DAC entries are 6-bit, so each is scaled to 0..255 with rounding: 63 gives 255 and 32 gives
  // (8160+31)/63 = 130.
  const std::uint32_t r = (dac[3 * entry] * 255u + 31) / 63, g = (dac[3 * entry + 1] * 255u + 31) / 63,
                      b = (dac[3 * entry + 2] * 255u + 31) / 63;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

void KeptFrame::Update(const Frame& frame, std::uint8_t* changed) {
  const int w = frame.width, h = frame.height;
  // With no kept frame or a new size, the old rows can't be compared, so every row is copied and
  // marked.
  const bool all = !frame_ || frame_->width != w || frame_->height != h;
  if (!frame_) frame_ = std::make_unique<Frame>();
  frame_->width = frame.width;
  frame_->height = frame.height;
  frame_->border = frame.border;
  std::memcpy(frame_->palette, frame.palette, sizeof frame_->palette);
  for (int y = 0; y < h; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * w;
    const bool differs = all || std::memcmp(frame_->pixels + at, frame.pixels + at, w) != 0;
    if (differs) std::memcpy(frame_->pixels + at, frame.pixels + at, w);
    changed[y] = differs;
  }
}

bool PictureComposer::Compose(const Frame& frame, Picture* picture) {
  const int w = frame.width, h = frame.height;
  bool all = false;
  if (picture->width != w || picture->height != h) {
    picture->width = w;
    picture->height = h;
    picture->pixels.assign(static_cast<std::size_t>(w) * h, 0xFF000000u);
    picture->changed.assign(static_cast<std::size_t>(h), 0);
    picture->repaint = all = true;
  }
  // A new palette recolours every pixel, so all rows are redone even if their bytes are the same.
  if (!picture->shown || std::memcmp(palette_, frame.palette, sizeof palette_) != 0) {
    std::memcpy(palette_, frame.palette, sizeof palette_);
    for (int i = 0; i < 256; ++i) lut_[i] = ArgbOf(palette_, i);
    all = true;
  }
  const std::uint32_t border = lut_[frame.border];
  if (border != picture->border || !picture->shown) {
    picture->border = border;
    picture->repaint = true;
  }
  picture->shown = true;
  bool any = picture->repaint;
  row_changed_.resize(static_cast<std::size_t>(h));
  // Runs even when all is set, so the kept copy stays current for the next comparison.
  kept_.Update(frame, row_changed_.data());
  for (int y = 0; y < h; ++y) {
    if (!all && !row_changed_[y]) continue;
    const std::uint8_t* src = frame.pixels + static_cast<std::size_t>(y) * w;
    std::uint32_t* dst = picture->pixels.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < w; ++x) dst[x] = lut_[src[x]];
    picture->changed[y] = 1;
    any = true;
  }
  return any;
}

int BorderFor(int picture_h) { return std::max(2, picture_h / 60); }

PictureRect Layout(int out_w, int out_h, bool wide) {
  const int aw = wide ? 16 : 4, ah = wide ? 9 : 3;
  // Example: 1000x700 at 4:3 starts at 233 steps. Steps shrink while 3*steps plus twice the border
  // exceeds 700. At 226 the height is 678 and the border 11, and 678+22 = 700 fits, giving a
  // 904x678 picture at (48,11).
  int steps = std::min(out_w / aw, out_h / ah);
  while (steps > 1) {
    const int b = BorderFor(ah * steps);
    if (aw * steps + 2 * b <= out_w && ah * steps + 2 * b <= out_h) break;
    --steps;
  }
  PictureRect r;
  r.w = aw * steps;
  r.h = ah * steps;
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  r.border = BorderFor(r.h);
  return r;
}

}  // namespace platform
