// Draws SKYCHAR.WUX, the end scroller's font picture: glyphs for codes
// 32..96 in 16x16 cells, 20 cells a row from the top left. Each glyph is its
// 7x7 grid doubled with the corners of its diagonals filled in, coloured in
// bands like a chrome sky over a golden ground, lit along its top edges and
// dropping a dark shadow down and to the right.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "assets/common/wux_writer.h"
#include "assets/end_scroller/skychar_glyphs.h"

namespace {

using end_scroller::kGlyphCount;
using end_scroller::kGlyphGrids;
using end_scroller::kGridSize;

constexpr int kCell = 16;       // pixels a side
constexpr int kScaled = 2 * kGridSize;  // 14: the letter's height
constexpr int kCellsPerRow = 20;

// Palette entries.
constexpr int kBody = 1;        // 1..14: the letter, one colour per pixel row
constexpr int kLit = 15;        // 15..28: top edges, one per pixel row
constexpr int kShadow = 29;     // the drop shadow

struct Rgb {
  double r, g, b;  // 0..63
};
Rgb Mix(Rgb a, Rgb b, double f) { return {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f}; }

void Set(wux::Picture& pic, int index, Rgb c) {
  const double rgb[3] = {c.r, c.g, c.b};
  for (int k = 0; k < 3; ++k)
    pic.palette[index * 3 + k] = static_cast<std::uint8_t>(std::clamp(std::lround(rgb[k]), 0L, 63L));
}

// Row colour of the letters: a sky from deep blue to near white above the
// horizon, a ground from dark amber to gold below it.
Rgb Body(int row) {
  const Rgb sky_top{12, 22, 58}, sky_low{56, 61, 63};
  const Rgb ground_top{44, 24, 4}, ground_low{63, 54, 22};
  if (row < kScaled / 2) return Mix(sky_top, sky_low, row / (kScaled / 2 - 1.0));
  return Mix(ground_top, ground_low, (row - kScaled / 2) / (kScaled / 2 - 1.0));
}

// The glyph's grid doubled; where two set cells touch only at a corner the
// doubled corner pixels are filled, so diagonals run smooth (scale2x).
void Doubled(int glyph, bool out[kScaled][kScaled]) {
  auto at = [&](int r, int c) {
    return r >= 0 && r < kGridSize && c >= 0 && c < kGridSize && kGlyphGrids[glyph][r][c] == 'X';
  };
  for (int r = 0; r < kGridSize; ++r) {
    for (int c = 0; c < kGridSize; ++c) {
      const bool p = at(r, c), up = at(r - 1, c), down = at(r + 1, c), left = at(r, c - 1), right = at(r, c + 1);
      bool e[4] = {p, p, p, p};  // top-left, top-right, bottom-left, bottom-right
      if (up != down && left != right) {
        e[0] = left == up ? left : p;
        e[1] = up == right ? right : p;
        e[2] = left == down ? left : p;
        e[3] = down == right ? right : p;
      }
      out[2 * r][2 * c] = e[0];
      out[2 * r][2 * c + 1] = e[1];
      out[2 * r + 1][2 * c] = e[2];
      out[2 * r + 1][2 * c + 1] = e[3];
    }
  }
}

void DrawGlyph(wux::Picture& pic, int glyph) {
  bool bits[kScaled][kScaled];
  Doubled(glyph, bits);
  int first = kScaled, last = -1;  // columns in use
  for (int r = 0; r < kScaled; ++r)
    for (int c = 0; c < kScaled; ++c)
      if (bits[r][c]) {
        first = std::min(first, c);
        last = std::max(last, c);
      }
  if (last < 0) return;  // the space
  // Centred across the cell, one pixel down; the shadow takes the last column and row.
  const int left = (kCell - (last - first + 1)) / 2 - first;
  const int top = 1;
  const int cell_x = kCell * (glyph % kCellsPerRow), cell_y = kCell * (glyph / kCellsPerRow);
  auto set = [&](int r, int c) { return r >= 0 && r < kScaled && c >= 0 && c < kScaled && bits[r][c]; };
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      const int r = y - top, c = x - left;
      int colour = 0;
      if (set(r, c))
        colour = set(r - 1, c) ? kBody + r : kLit + r;
      else if (set(r - 1, c - 1))
        colour = kShadow;
      pic.pixels[(cell_y + y) * 320 + cell_x + x] = static_cast<std::uint8_t>(colour);
    }
  }
}

wux::Picture Font() {
  wux::Picture pic;
  for (int row = 0; row < kScaled; ++row) {
    Set(pic, kBody + row, Body(row));
    Set(pic, kLit + row, Mix(Body(row), {63, 63, 63}, 0.55));
  }
  Set(pic, kShadow, {5, 5, 14});
  for (int g = 0; g < kGlyphCount; ++g) DrawGlyph(pic, g);
  return pic;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_skychar OUTPUT.WUX\n");
    return 2;
  }
  std::string error;
  if (!wux::WriteFile(argv[1], Font(), wux::Variant::k04, &error)) {
    std::fprintf(stderr, "make_skychar: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
