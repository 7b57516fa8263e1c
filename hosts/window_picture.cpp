#include "hosts/window_picture.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

inline std::uint64_t Round(std::uint64_t acc, std::uint64_t word) {
  acc += word * kPrime2;
  acc = (acc << 31) | (acc >> 33);
  return acc * kPrime1;
}

inline std::uint64_t Word(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

}  // namespace

void Picture::ClearChanges() {
  std::fill(changed.begin(), changed.end(), 0);
  repaint = false;
}

std::uint32_t ArgbOf(const std::uint8_t* dac, int entry) {
  const std::uint32_t r = (dac[3 * entry] * 255u + 31) / 63, g = (dac[3 * entry + 1] * 255u + 31) / 63,
                      b = (dac[3 * entry + 2] * 255u + 31) / 63;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

std::uint64_t RowHash(const std::uint8_t* bytes, int n) {
  // Four independent lanes keep the multiplier busy: a 320-byte row is ten steps.
  std::uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  int i = 0;
  for (; i + 32 <= n; i += 32)
    for (int k = 0; k < 4; ++k) lane[k] = Round(lane[k], Word(bytes + i + 8 * k));
  std::uint64_t h = static_cast<std::uint64_t>(n);
  for (int k = 0; k < 4; ++k) h = Round(h, lane[k]);
  for (; i < n; ++i) h = Round(h, bytes[i]);
  h ^= h >> 33;
  h *= kPrime2;
  return h ^ (h >> 29);
}

bool PictureComposer::Compose(const Frame& frame, Picture* picture) {
  const int w = frame.width, h = frame.height;
  bool all = false;
  if (picture->width != w || picture->height != h) {
    picture->width = w;
    picture->height = h;
    picture->pixels.assign(static_cast<std::size_t>(w) * h, 0xFF000000u);
    picture->changed.assign(static_cast<std::size_t>(h), 0);
    row_hash_.assign(static_cast<std::size_t>(h), 0);
    picture->repaint = all = true;
  }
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
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* src = frame.pixels + static_cast<std::size_t>(y) * w;
    const std::uint64_t hash = RowHash(src, w);
    if (!all && hash == row_hash_[y]) continue;
    row_hash_[y] = hash;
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
