/*
 * Turns the machine's frames of palette indices into ARGB pictures with a changed span for each
 * row, so the render path can redraw only what moved. KeptFrame holds the last frame and finds
 * each row's changed span; PictureComposer maps indices through a lookup table it rebuilds when
 * the palette changes, and merges the spans into the picture's changed rows. Layout, LeftPart and
 * RightPart fit a 4:3 or 16:9 rectangle with a border into the output.
 */
#include "hosts/window/window_picture.h"

#include <algorithm>
#include <cstring>

namespace hosts {

void Picture::ClearChanges() {
  std::fill(changed.begin(), changed.end(), RowSpan{});
  repaint = false;
}

void Picture::Resize(int w, int h) {
  width = w;
  height = h;
  // A new size starts as opaque black with every row marked whole and repaint set.
  pixels.assign(static_cast<std::size_t>(w) * h, 0xFF000000u);
  changed.assign(static_cast<std::size_t>(h), RowSpan::Whole(w));
  repaint = true;
}

std::uint32_t ArgbOf(const std::uint8_t* dac, int entry) {
  // Palette entries are 0 to 63 per channel, scaled to 0 to 255 with rounding: 63 gives 255, 32
  // gives 130.
  const std::uint32_t r = (dac[3 * entry] * 255u + 31) / 63, g = (dac[3 * entry + 1] * 255u + 31) / 63,
                      b = (dac[3 * entry + 2] * 255u + 31) / 63;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

namespace {

// The first and one past the last index where a and b differ in [0, n), or
// an empty span; eight bytes a step from each end.
template <typename T>
RowSpan Difference(const T* a, const T* b, int n) {
  // Eight bytes a step: 8 elements of bytes, 2 of ARGB pixels.
  constexpr int kStep = 8 / sizeof(T);
  int lo = 0, hi = n;
  while (lo + kStep <= hi && std::memcmp(a + lo, b + lo, 8) == 0) lo += kStep;
  while (lo < hi && a[lo] == b[lo]) ++lo;
  // Equal rows return the empty span before the scan from the end.
  if (lo == hi) return {};
  while (hi - kStep > lo && std::memcmp(a + hi - kStep, b + hi - kStep, 8) == 0) hi -= kStep;
  while (a[hi - 1] == b[hi - 1]) --hi;
  return {static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi)};
}

}  // namespace

void KeptFrame::Update(const pc::Frame& frame, RowSpan* changed) {
  const int w = frame.width, h = frame.height;
  // Without a kept frame, or at a new size, every row counts as changed and is copied whole.
  const bool all = !frame_ || frame_->width != w || frame_->height != h;
  if (!frame_) frame_ = std::make_unique<pc::Frame>();
  frame_->width = frame.width;
  frame_->height = frame.height;
  frame_->border = frame.border;
  std::memcpy(frame_->palette, frame.palette, sizeof frame_->palette);
  for (int y = 0; y < h; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * w;
    std::uint8_t* const kept = frame_->pixels + at;
    const std::uint8_t* const now = frame.pixels + at;
    RowSpan d;
    // A whole-row memcmp rules out unchanged rows before Difference looks for the ends.
    if (all)
      d = RowSpan::Whole(w);
    else if (std::memcmp(kept, now, w) != 0)
      d = Difference(kept, now, w);
    if (!d.empty()) std::memcpy(kept + d.begin, now + d.begin, d.width());
    changed[y] = d;
  }
}

bool PictureComposer::Compose(const pc::Frame& frame, Picture* picture) {
  const int w = frame.width, h = frame.height;
  bool all = false;
  if (picture->width != w || picture->height != h) {
    picture->Resize(w, h);
    all = true;
  }
  bool colours = false;
  // The lookup table is rebuilt for the first picture and for any palette change.
  if (!picture->shown || std::memcmp(palette_, frame.palette, sizeof palette_) != 0) {
    std::memcpy(palette_, frame.palette, sizeof palette_);
    for (int i = 0; i < 256; ++i) lut_[i] = ArgbOf(palette_, i);
    colours = true;
  }
  // A new border colour (a fade moves it with the rest) is only the border.
  const std::uint32_t border = lut_[frame.border];
  // Something shows even without changed pixels when a repaint is pending, the border colour moved
  // or this is the first picture.
  bool any = picture->repaint || border != picture->border || !picture->shown;
  picture->border = border;
  picture->shown = true;
  row_changed_.resize(static_cast<std::size_t>(h));
  row_.resize(static_cast<std::size_t>(w));
  kept_.Update(frame, row_changed_.data());
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* const src = frame.pixels + static_cast<std::size_t>(y) * w;
    std::uint32_t* const dst = picture->pixels.data() + static_cast<std::size_t>(y) * w;
    if (!all && !colours) {
      // The same colours: where the pixels changed, the picture did (give or
      // take two entries of one colour at the ends).
      const RowSpan d = row_changed_[y];
      if (d.empty()) continue;
      for (int x = d.begin; x < d.end; ++x) dst[x] = lut_[src[x]];
      picture->changed[y].Add(d);
      any = true;
      continue;
    }
    // New colours may show anywhere: only pixels whose colour changed are marked.
    for (int x = 0; x < w; ++x) row_[x] = lut_[src[x]];
    // Comparing against the old ARGB row means a palette change to entries the row does not use
    // marks nothing.
    const RowSpan d = all ? RowSpan::Whole(w) : Difference(dst, row_.data(), w);
    if (d.empty()) continue;
    std::memcpy(dst + d.begin, row_.data() + d.begin, static_cast<std::size_t>(d.width()) * 4);
    picture->changed[y].Add(d);
    any = true;
  }
  // False tells the caller the picture is as it was.
  return any;
}

// At least two pixels, else a sixtieth of the height: 720 gives 12.
int BorderFor(int picture_h) { return std::max(2, picture_h / 60); }

PictureRect Layout(int out_w, int out_h, bool wide) {
  const int aw = wide ? 16 : 4, ah = wide ? 9 : 3;
  // Example: 1280x720 at 4:3 starts at 240 steps, but 720 plus two borders of 12 overflows; at 232
  // steps the picture is 928x696 with borders of 11 and fits, centred at (176, 12).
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

PictureRect LeftPart(const PictureRect& wide) {
  PictureRect r = wide;
  // Three quarters of a 16:9 rectangle is 4:3, the picture's part; the last quarter is the
  // panel's.
  r.w = wide.w / 4 * 3;
  return r;
}

PictureRect RightPart(const PictureRect& wide) {
  PictureRect r = wide;
  r.w = wide.w / 4;
  r.x = wide.x + wide.w - r.w;
  return r;
}

}  // namespace hosts
