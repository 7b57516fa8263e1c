// Draws the seven title cards and writes them as WUX files into the show's
// directory: each card's word set large in our block type, extruded, bevelled
// and lit from the upper left, over a backdrop that hints at what follows.
// Usage: make_title_cards OUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "assets/common/art.h"
#include "assets/common/wux_writer.h"

namespace {

using wux::Canvas;
using wux::Mask;
using wux::Mix;
using wux::Point;
using wux::Ramp;
using wux::Rgb;
using wux::Vga;

// Every card is drawn at three times the size on each axis and reduced at the end by Downsample,
// so sizes given in picture pixels are multiplied by kSuper throughout; a 320x200 card is drawn on
// a 960x600 canvas.
constexpr int kSuper = 3;  // supersampling per axis
constexpr int kWidth = 320 * kSuper, kHeight = 200 * kSuper;
constexpr float kPi = 3.14159265358979f;

// A small deterministic generator for stars and the like.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : s_(seed) {}
  // A linear congruential step whose state wraps modulo 2^32 through unsigned overflow; the top 24
  // bits divided by 2^24 give a value in [0, 1) that never reaches 1: the largest, 16777215 /
  // 16777216, is about 0.99999994.
  float Next() {  // 0..1
    s_ = s_ * 1664525u + 1013904223u;
    return static_cast<float>(s_ >> 8) / 16777216.0f;
  }

 private:
  // The same seed yields the same sequence, so stars and glints fall in the same places on every
  // run.
  std::uint32_t s_;
};

// Sizes are in picture pixels and are multiplied by kSuper before reaching TypeStyle; one line's
// height on the picture is cell_height times wux::kGlyphRows.
struct Line {
  std::string text;
  float cell_width, cell_height;  // in picture pixels
};

// One card per output file. DrawCard runs backdrop first on the blank supersampled canvas and
// draws everything else over it; centre_y is the vertical centre of the whole block of lines, not
// of any single line.
struct Card {
  const char* file;
  wux::Variant variant;
  std::vector<Line> lines;
  float line_gap;                         // picture pixels between lines
  float centre_y;                         // picture pixels
  Ramp face;                              // down the letters, 0 top .. 1 bottom
  Rgb side;                               // the extruded sides, before shading
  Rgb glow;                               // the halo behind the word
  std::function<void(Canvas&)> backdrop;  // at supersampled size
};

// --- Backdrops --------------------------------------------------------------

void VerticalGradient(Canvas& c, const Ramp& ramp) {
  for (int y = 0; y < c.height; ++y) {
    // Dividing by height - 1 gives the top row exactly 0 and the bottom row exactly 1, so the
    // ramp's end stops both appear.
    const Rgb colour = ramp(static_cast<float>(y) / static_cast<float>(c.height - 1));
    for (int x = 0; x < c.width; ++x) c.at(x, y) = colour;
  }
}

void Stars(Canvas& c, std::uint32_t seed, int count, float max_y) {
  // Stars spread over the full width but only over the top max_y fraction of the height. Each size
  // is 0.8 plus 2.2 times the product of two uniform draws, which favours small stars over large
  // ones. All stars go into one mask, which is painted once.
  Lcg rng(seed);
  Mask bright(c.width, c.height);
  for (int i = 0; i < count; ++i) {
    const float x = rng.Next() * static_cast<float>(c.width);
    const float y = rng.Next() * max_y * static_cast<float>(c.height);
    const float size = 0.8f + 2.2f * rng.Next() * rng.Next();
    wux::DrawLine(bright, {x, y}, {x, y}, size);
  }
  wux::Paint(c, bright, Vga(58, 60, 63), 0.9f);
}

// A floor of grid lines running to the horizon at `horizon` (0..1 of the
// height), fading into the distance.
void GridFloor(Canvas& c, float horizon, Rgb line, float spacing, float strength) {
  // Perspective floor: a row dy pixels below the horizon lies at depth z = eye * focal / dy, and
  // dz is the change in depth from one row to the next. With focal = 540 on a 600-row canvas, the
  // row 54 pixels down has z = 10 and dz = 540 / 2916, about 0.185.
  const float hy = horizon * static_cast<float>(c.height);
  const float cx = static_cast<float>(c.width) / 2;
  const float focal = static_cast<float>(c.height) * 0.9f;
  const float eye = 1.0f;  // eye height over the floor, in grid units times spacing
  // Starting one row below the horizon keeps dy above 0.5, so z and dz never divide by zero.
  for (int y = static_cast<int>(hy) + 1; y < c.height; ++y) {
    const float dy = static_cast<float>(y) + 0.5f - hy;
    const float z = eye * focal / dy;                // depth of this row
    const float dz = eye * focal / (dy * dy);        // depth per pixel row
    // Rows near the horizon, where the lines crowd together, are faded out; full strength is
    // reached a quarter of the canvas height below it.
    const float fade = wux::SmoothStep(0, static_cast<float>(c.height) * 0.25f, dy);
    for (int x = 0; x < c.width; ++x) {
      const float wx = (static_cast<float>(x) + 0.5f - cx) * z / focal;  // floor x
      const float dwx = z / focal;                                        // floor x per pixel
      const float gx = wx / spacing, gz = z / spacing;
      // The distance to the nearest grid line, in floor units, is divided by floor units per pixel
      // to give screen pixels. Coverage falls linearly from 1 at 0.5 pixels to 0 at 1.5 pixels, so
      // lines stay about the same width at every depth.
      const float ex = std::fabs(gx - std::round(gx)) * spacing / dwx;   // pixels to the nearest line
      const float ez = std::fabs(gz - std::round(gz)) * spacing / dz;
      const float on = std::max(wux::Clamp01(1.5f - ex), wux::Clamp01(1.5f - ez));
      // The line colour is added rather than mixed, so the lines only brighten the gradient
      // beneath them.
      c.at(x, y) = c.at(x, y) + line * (on * fade * strength);
    }
  }
}

// Adds colour weighted by wux::Exp of minus the squared distance measured in radii, so the glow is
// strongest at the centre and weighted by Exp(-1) one radius away.
void RadialGlow(Canvas& c, float cx, float cy, float radius, Rgb colour) {
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const float dx = (static_cast<float>(x) - cx) / radius, dy = (static_cast<float>(y) - cy) / radius;
      const float k = wux::Exp(-(dx * dx + dy * dy));
      c.at(x, y) = c.at(x, y) + colour * k;
    }
  }
}

void KambrelBackdrop(Canvas& c) {
  // The stops at 0.62 and 0.63 make a hard horizon step that lines up with GridFloor's horizon at
  // 0.63 and with the glow centred at 0.62.
  VerticalGradient(c, Ramp({{0.0f, Vga(0, 0, 6)}, {0.45f, Vga(8, 2, 20)}, {0.62f, Vga(22, 6, 30)},
                            {0.63f, Vga(4, 0, 10)}, {1.0f, Vga(10, 2, 18)}}));
  Stars(c, 7, 260, 0.6f);
  RadialGlow(c, kWidth * 0.5f, kHeight * 0.62f, kWidth * 0.35f, Vga(14, 4, 18));
  GridFloor(c, 0.63f, Vga(40, 12, 50), 1.0f, 0.8f);
}

void VectorsBackdrop(Canvas& c) {
  // The dark step at 0.6 matches the horizon passed to GridFloor below.
  VerticalGradient(c, Ramp({{0.0f, Vga(0, 2, 8)}, {0.55f, Vga(0, 12, 22)}, {0.6f, Vga(2, 4, 10)}, {1.0f, Vga(0, 1, 4)}}));
  GridFloor(c, 0.6f, Vga(10, 50, 60), 1.0f, 0.9f);
  // Wireframe shapes floating in the sky.
  Mask wire(c.width, c.height);
  // Places six ring points on an ellipse squashed to 0.45 of its width to suggest a tilted view.
  // Each point is joined to its neighbour and to an apex above and below, giving a hexagonal
  // double pyramid; turn rotates the ring.
  auto polyhedron = [&](float cx, float cy, float r, float turn) {
    std::vector<Point> ring;
    for (int i = 0; i < 6; ++i) {
      const float a = turn + static_cast<float>(i) * kPi / 3;
      ring.push_back({cx + r * wux::Cos(a), cy + r * 0.45f * wux::Sin(a)});
    }
    const Point top{cx, cy - r}, bottom{cx, cy + r};
    for (int i = 0; i < 6; ++i) {
      wux::DrawLine(wire, ring[i], ring[(i + 1) % 6], 2.0f);
      wux::DrawLine(wire, ring[i], top, 2.0f);
      wux::DrawLine(wire, ring[i], bottom, 2.0f);
    }
  };
  polyhedron(kWidth * 0.12f, kHeight * 0.18f, kHeight * 0.11f, 0.3f);
  polyhedron(kWidth * 0.88f, kHeight * 0.22f, kHeight * 0.14f, 0.9f);
  polyhedron(kWidth * 0.78f, kHeight * 0.08f, kHeight * 0.05f, 0.1f);
  // All three shapes go into one mask, so where their lines cross, the crossing is painted only
  // once.
  wux::Paint(c, wire, Vga(20, 44, 56), 0.8f);
}

// Sum of sines, folded through a cyclic colour ramp and kept dim.
void PlasmaBackdrop(Canvas& c) {
  // The ramp starts and ends on the same colour, so wrapping t with its fractional part leaves no
  // visible seam.
  const Ramp cycle({{0.0f, Vga(8, 0, 20)}, {0.25f, Vga(30, 4, 30)}, {0.5f, Vga(44, 14, 10)}, {0.75f, Vga(20, 2, 26)},
                    {1.0f, Vga(8, 0, 20)}});
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      // The pattern is computed in picture pixels, so its scale does not change with kSuper.
      const float px = static_cast<float>(x) / kSuper, py = static_cast<float>(y) / kSuper;  // picture pixels
      const float dx = px - 230, dy = py - 40;
      const float v = wux::Sin(px / 23.0f) + wux::Sin(py / 17.0f + px / 41.0f) + wux::Sin((px + py) / 31.0f) +
                      wux::Sin(std::sqrt(dx * dx + dy * dy) / 13.0f);
      // The four sines sum to a value between -4 and 4, so v / 8 + 0.5 lies between 0 and 1.
      const float t = v / 8.0f + 0.5f;  // 0..1
      // Shade ranges from 0.55 to 1 and follows sin(v * pi), laying darker bands across the colour
      // cycle.
      const float shade = 0.55f + 0.45f * (0.5f + 0.5f * wux::Sin(v * kPi));
      c.at(x, y) = cycle(t - std::floor(t)) * shade;
    }
  }
}

// Copper bars stacked down the screen, with a band of scrolling stripes.
void ScrollsBackdrop(Canvas& c) {
  VerticalGradient(c, Ramp({{0.0f, Vga(0, 4, 4)}, {1.0f, Vga(0, 10, 8)}}));
  const Rgb bars[] = {Vga(63, 20, 8), Vga(63, 52, 8), Vga(20, 63, 20), Vga(8, 40, 63), Vga(50, 16, 63)};
  const float centres[] = {0.08f, 0.2f, 0.8f, 0.9f, 0.97f};
  for (int b = 0; b < 5; ++b) {
    // Each bar is 6 picture pixels from its centre to either edge.
    const float cy = centres[b] * static_cast<float>(c.height), half = 6.0f * kSuper;
    for (int y = 0; y < c.height; ++y) {
      const float d = std::fabs(static_cast<float>(y) - cy) / half;
      if (d >= 1) continue;
      // The weight k is 1 at a bar's centre and 0 at its edge. Mixing towards bars[b] * k by k
      // gives a bright core that fades into the backdrop; halfway out, k is cos(pi/4)^1.5, about
      // 0.59.
      const float k = wux::Pow(wux::Cos(d * kPi / 2), 1.5f);
      for (int x = 0; x < c.width; ++x) c.at(x, y) = Mix(c.at(x, y), bars[b] * k, k);
    }
  }
  // Diagonal stripes behind the word, as if scrolling past.
  for (int y = static_cast<int>(0.28f * c.height); y < static_cast<int>(0.72f * c.height); ++y) {
    for (int x = 0; x < c.width; ++x) {
      // The sine is thresholded at 0.4, giving hard-edged stripes. Along y they repeat about every
      // 25 picture pixels (2 pi times 4), and they lean because x enters at 0.6 weight.
      const float s = wux::Sin((static_cast<float>(x) * 0.6f + static_cast<float>(y)) / (4.0f * kSuper));
      c.at(x, y) = c.at(x, y) + Vga(0, 8, 6) * (s > 0.4f ? 1.0f : 0.0f);
    }
  }
}

// Soft glowing blobs added up along a Lissajous path, as the shade bobs do.
void ShadeBobsBackdrop(Canvas& c) {
  // Heat adds up 150 blobs along a Lissajous path with frequencies 2 and 3. A single blob peaks at
  // 0.3, so only overlaps of several blobs reach the white end of the fire ramp once the sum is
  // clamped to 1.
  Mask heat(c.width, c.height);
  for (int i = 0; i < 150; ++i) {
    const float a = static_cast<float>(i) * (2 * kPi / 150);
    const float cx = (0.5f + 0.43f * wux::Sin(a * 2.0f + 0.3f)) * static_cast<float>(c.width);
    const float cy = (0.5f + 0.4f * wux::Sin(a * 3.0f)) * static_cast<float>(c.height);
    const float r = 15.0f * kSuper;
    // Loop bounds are clamped to the canvas, so blobs near the edges stay within the mask.
    for (int y = std::max(0, static_cast<int>(cy - r)); y < std::min(c.height, static_cast<int>(cy + r)); ++y) {
      for (int x = std::max(0, static_cast<int>(cx - r)); x < std::min(c.width, static_cast<int>(cx + r)); ++x) {
        const float dx = (static_cast<float>(x) - cx) / r, dy = (static_cast<float>(y) - cy) / r;
        const float d2 = dx * dx + dy * dy;
        if (d2 < 1) heat.at(x, y) += 0.3f * (1 - d2) * (1 - d2);
      }
    }
  }
  const Ramp fire({{0.0f, Vga(2, 0, 6)}, {0.3f, Vga(24, 2, 8)}, {0.6f, Vga(50, 18, 4)}, {0.85f, Vga(62, 44, 10)},
                   {1.0f, Vga(63, 60, 40)}});
  // This pass replaces every canvas cell, so this backdrop lays down no gradient first.
  for (std::size_t i = 0; i < c.cells.size(); ++i) c.cells[i] = fire(wux::Clamp01(heat.cells[i])) * 0.9f;
}

// A lit surface z = f(x, y) seen from above the front edge, drawn back to front.
void SurfaceBackdrop(Canvas& c) {
  VerticalGradient(c, Ramp({{0.0f, Vga(0, 4, 2)}, {0.5f, Vga(2, 12, 8)}, {1.0f, Vga(0, 2, 2)}}));
  constexpr int kN = 28;
  // A radial sin(r) / r ripple. The 0.001 added to r avoids 0 / 0 at the origin, where the height
  // is close to 1.1.
  auto f = [](float u, float v) {
    const float r = std::sqrt(u * u + v * v) * 3.2f + 0.001f;
    return 1.1f * wux::Sin(r) / r;
  };
  // The divide by depth, which grows with v, makes larger v farther and smaller on screen. Both
  // height z and v move a point up the screen.
  auto project = [&](float u, float v, float z) {
    // Camera above and in front of the surface, looking slightly down.
    const float depth = 3.4f + v * 1.2f;
    return Point{static_cast<float>(c.width) * (0.5f + 0.62f * u / depth),
                 static_cast<float>(c.height) * (0.66f - 0.5f * (z - 0.3f + v * 0.7f) / depth)};
  };
  Mask quad(c.width, c.height), edge(c.width, c.height);
  // Painter's order: far rows, with higher j and v, are drawn first so that nearer quads cover
  // them.
  for (int j = kN - 1; j >= 0; --j) {  // far rows first
    for (int i = 0; i < kN; ++i) {
      const float u0 = -2.6f + 5.2f * static_cast<float>(i) / kN, u1 = -2.6f + 5.2f * static_cast<float>(i + 1) / kN;
      const float v0 = -1.0f + 2.6f * static_cast<float>(j) / kN, v1 = -1.0f + 2.6f * static_cast<float>(j + 1) / kN;
      const float z00 = f(u0, v0), z10 = f(u1, v0), z01 = f(u0, v1), z11 = f(u1, v1);
      // Flat shading from the quad's normal.
      const float ax = u1 - u0, az = z10 - z00, bz = z01 - z00, by = v1 - v0;
      // This is the cross product of the quad's edge vectors (ax, 0, az) and (0, by, bz). Its z
      // part, ax * by, is always positive, so len is never zero.
      float nx = -az * by, ny = -ax * bz, nz = ax * by;
      const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
      nx /= len;
      ny /= len;
      nz /= len;
      // A clipped Lambert term against a fixed light direction, squared to deepen the contrast.
      const float light = wux::Pow(std::max(0.0f, -0.6f * nx + 0.45f * ny + 0.66f * nz), 2.0f);
      const Point corners[4] = {project(u0, v0, z00), project(u1, v0, z10), project(u1, v1, z11), project(u0, v1, z01)};
      wux::FillConvex(quad, {corners[0], corners[1], corners[2], corners[3]});
      // near runs from 1 at the front row to 1 / kN at the back row, dimming far quads.
      const float near = 1.0f - static_cast<float>(j) / kN;
      // Each quad draws only its v0 and u0 edges; its neighbours' own edges supply the shared
      // lines, so each of those is drawn once.
      wux::DrawLine(edge, corners[0], corners[1], 1.2f);
      wux::DrawLine(edge, corners[0], corners[3], 1.2f);
      // Paint and clear only around the quad: the masks are mostly empty.
      int x0 = c.width, x1 = 0, y0 = c.height, y1 = 0;
      for (const Point& p : corners) {
        x0 = std::min(x0, static_cast<int>(p.x) - 3);
        x1 = std::max(x1, static_cast<int>(p.x) + 3);
        y0 = std::min(y0, static_cast<int>(p.y) - 3);
        y1 = std::max(y1, static_cast<int>(p.y) + 3);
      }
      // Fill runs from dark to green with the light, then is scaled by 0.45 at the back up to 1 at
      // the front.
      const Rgb fill = Mix(Vga(0, 4, 4), Vga(16, 56, 32), light) * (0.45f + 0.55f * near);
      const Rgb line = Vga(20, 63, 36) * (0.4f + 0.6f * near);
      for (int y = std::max(0, y0); y <= std::min(c.height - 1, y1); ++y) {
        for (int x = std::max(0, x0); x <= std::min(c.width - 1, x1); ++x) {
          c.at(x, y) = Mix(c.at(x, y), fill, quad.at(x, y));
          c.at(x, y) = Mix(c.at(x, y), line, 0.7f * edge.at(x, y));
          quad.at(x, y) = 0;
          edge.at(x, y) = 0;
        }
      }
    }
  }
}

// A striped sun going down into a dark sea.
void TheEndBackdrop(Canvas& c) {
  // The horizon at 0.68 matches the hard step between the ramp stops at 0.68 and 0.681.
  const float horizon = 0.68f * static_cast<float>(c.height);
  const Ramp sky({{0.0f, Vga(6, 0, 16)}, {0.45f, Vga(36, 6, 30)}, {0.68f, Vga(62, 30, 12)}, {0.681f, Vga(8, 2, 14)},
                  {1.0f, Vga(2, 0, 6)}});
  VerticalGradient(c, sky);
  // The sun's centre sits 22 picture pixels above the horizon with a radius of 50. The row loop
  // stops at the horizon, so the sun's lower part is cut off there.
  const float sx = static_cast<float>(c.width) / 2, sy = horizon - 22.0f * kSuper, sr = 50.0f * kSuper;
  for (int y = 0; y < static_cast<int>(horizon); ++y) {
    const float fy = (static_cast<float>(y) - (sy - sr)) / (2 * sr);  // 0 top of the sun .. 1 bottom
    // Gaps across the lower half, widening towards the horizon.
    const float band = std::fmod(static_cast<float>(y) / kSuper, 9.0f);
    // Band is the row's position, in picture pixels, within a 9-pixel cycle. At fy 0.5, rows with
    // band below 1.6 are gaps; at fy 0.9 the limit is 8, so nearly every row is a gap. No gaps
    // appear above fy 0.45.
    const bool gap = fy > 0.45f && band < (fy - 0.4f) * 16.0f;
    for (int x = 0; x < c.width; ++x) {
      const float dx = static_cast<float>(x) - sx, dy = static_cast<float>(y) - sy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < sr && !gap) {
        const Rgb sun = Mix(Vga(63, 60, 30), Vga(63, 20, 28), wux::Clamp01(fy));
        // Clamping sr - d gives the disc a soft edge one pixel wide.
        c.at(x, y) = Mix(c.at(x, y), sun, wux::Clamp01(sr - d));
      }
    }
  }
  // The sun's path on the water.
  Lcg rng(11);
  Mask glints(c.width, c.height);
  for (int i = 0; i < 90; ++i) {
    const float y = horizon + 2 * kSuper + rng.Next() * (static_cast<float>(c.height) - horizon);
    const float spread = (y - horizon) / (static_cast<float>(c.height) - horizon);
    // The horizontal spread grows from 0.6 times the sun's radius near the horizon to 1.8 times at
    // the bottom.
    const float x = sx + (rng.Next() - 0.5f) * sr * (0.6f + 1.2f * spread);
    const float len = (4.0f + 10.0f * rng.Next()) * kSuper;
    wux::DrawLine(glints, {x - len / 2, y}, {x + len / 2, y}, 1.2f * kSuper);
  }
  wux::Paint(c, glints, Vga(60, 34, 22), 0.8f);
  // Stars are drawn last and kept to the top 35% of the height.
  Stars(c, 3, 90, 0.35f);
}

// --- The card ---------------------------------------------------------------

void DrawCard(const Card& card, wux::Picture* picture) {
  Canvas canvas(kWidth, kHeight);
  card.backdrop(canvas);

  // Set the word, line by line, centred.
  Mask ink(kWidth, kHeight);
  float total = 0;
  // The block is centred from cell_height times kGlyphRows plus the gaps between lines. Lines must
  // not be empty, because lines.size() - 1 wraps on an empty vector.
  for (const Line& line : card.lines) total += line.cell_height * wux::kGlyphRows;
  total += card.line_gap * static_cast<float>(card.lines.size() - 1);
  float top = (card.centre_y - total / 2) * kSuper;
  std::vector<std::pair<float, float>> bands;  // top and height of each line, supersampled
  for (const Line& line : card.lines) {
    wux::TypeStyle style;
    style.cell_width = line.cell_width * kSuper;
    style.cell_height = line.cell_height * kSuper;
    style.gap = 0.8f;
    style.chamfer = 0.4f;
    const float width = wux::TextWidth(line.text, style);
    // Each line is centred on its own measured width.
    wux::SetText(ink, line.text, (kWidth - width) / 2, top, style);
    // Each line's top and height are kept so that the face ramp can run from top to bottom within
    // each line separately.
    bands.push_back({top, wux::TextHeight(style)});
    top += wux::TextHeight(style) + card.line_gap * kSuper;
  }

  // Depth: the word pushed back towards the lower right.
  const int depth = 5 * kSuper;
  Mask extruded(kWidth, kHeight);
  for (int k = 1; k <= depth; ++k) {
    // Step k shifts the ink down by k and right by k * 3 / 4 in integer division: 0 at k = 1, 3 at
    // k = 4, 11 at k = 15. Storing 1 + k and keeping the maximum records the farthest-back copy
    // that covers each cell.
    const Mask step = wux::Shifted(ink, k * 3 / 4, k);
    for (std::size_t i = 0; i < extruded.cells.size(); ++i)
      extruded.cells[i] = std::max(extruded.cells[i], step.cells[i] * (1.0f + static_cast<float>(k)));
  }

  // Halo and drop shadow on the backdrop.
  Mask solid = ink;
  // The solid mask is the union of the face and every extruded cell, so the halo and the shadow
  // follow the extruded outline.
  for (std::size_t i = 0; i < solid.cells.size(); ++i) solid.cells[i] = std::max(solid.cells[i], extruded.cells[i] > 0 ? 1.0f : 0.0f);
  const Mask halo = wux::Blur(solid, 14 * kSuper);
  const Mask shadow = wux::Blur(wux::Shifted(solid, 7 * kSuper, 9 * kSuper), 4 * kSuper);
  for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
    // The halo adds glow capped at full strength, and the offset shadow darkens the backdrop by up
    // to 75%. Both are applied before the sides and face are drawn, so the letters cover them.
    canvas.cells[i] = canvas.cells[i] + card.glow * std::min(1.0f, halo.cells[i] * 1.6f);
    canvas.cells[i] = canvas.cells[i] * (1.0f - 0.75f * wux::Clamp01(shadow.cells[i] * 1.3f));
  }

  // The extruded sides: darker further back.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float e = extruded.at(x, y);
      if (e <= 0) continue;
      // For a fully covered cell, e - 1 equals its step k, so back runs from 1/15 at the front to
      // 1 at step 15. The side colour falls from about 0.85 to 0.25 and replaces the backdrop
      // outright.
      const float back = (e - 1) / static_cast<float>(depth);  // 0 front .. 1 back
      const Rgb colour = card.side * (0.85f - 0.6f * back);
      canvas.at(x, y) = colour;
    }
  }

  // The face: a bevel from the distance to the outline, lit from the upper left.
  const Mask distance = wux::DistanceInside(ink);
  const float bevel = 2.2f * kSuper;
  Mask height(kWidth, kHeight);
  // Height rises from 0 at the outline to 1 at a bevel of 2.2 picture pixels inside it, which
  // leaves a flat top on wider strokes.
  for (std::size_t i = 0; i < height.cells.size(); ++i) height.cells[i] = wux::SmoothStep(0, bevel, distance.cells[i]);
  const float lx = -0.55f, ly = -0.65f, lz = 0.52f;  // towards the light
  const float llen = std::sqrt(lx * lx + ly * ly + lz * lz);
  for (int y = 0; y < kHeight; ++y) {
    float t = 0;
    for (const auto& band : bands)
      if (y >= band.first - 1 && y <= band.first + band.second + 1) t = (static_cast<float>(y) - band.first) / band.second;
    const Rgb base = card.face(wux::Clamp01(t));
    for (int x = 0; x < kWidth; ++x) {
      const float cover = ink.at(x, y);
      if (cover <= 0) continue;
      // Central differences of height give the slope of the bevel; on the flat top they are 0 and
      // the normal is (0, 0, 1).
      const float gx = (height.edge(x + 1, y) - height.edge(x - 1, y)) * 0.5f;
      const float gy = (height.edge(x, y + 1) - height.edge(x, y - 1)) * 0.5f;
      const float slope = bevel * 0.9f;  // bevel at about 45 degrees
      const float nx = -gx * slope, ny = -gy * slope, nz = 1;
      const float nlen = std::sqrt(nx * nx + ny * ny + nz * nz);
      const float diffuse = std::max(0.0f, (nx * lx + ny * ly + nz * lz) / (nlen * llen));
      // flat is the diffuse value of a flat normal, so dividing by it gives the flat face exactly
      // its base colour. Bevels turned towards the light exceed that, and bevels turned away fall
      // towards 0.25.
      const float flat = lz / llen;
      // Blinn highlight with the viewer straight in front.
      const float hx = lx / llen, hy = ly / llen, hz = lz / llen + 1;
      const float hlen = std::sqrt(hx * hx + hy * hy + hz * hz);
      const float spec = wux::Pow(std::max(0.0f, (nx * hx + ny * hy + nz * hz) / (nlen * hlen)), 40.0f);
      Rgb lit = base * (0.25f + 0.75f * diffuse / flat) + Rgb{1, 1, 1} * (0.8f * spec);
      const float rim = wux::SmoothStep(0, 0.8f * kSuper, distance.at(x, y));  // a dark hairline at the outline
      // rim falls to 0.35 right at the outline and reaches full strength within 0.8 picture
      // pixels.
      lit = lit * (0.35f + 0.65f * rim);
      // Mixing by cover lets antialiased letter edges blend into the sides and backdrop.
      canvas.at(x, y) = Mix(canvas.at(x, y), lit, cover);
    }
  }

  // The canvas is reduced by kSuper back to 320x200 before being quantized into *picture.
  const Canvas small = wux::Downsample(canvas, kSuper);
  wux::Quantize(small, 0, 256, false, picture);
}

std::vector<Card> Cards() {
  // Each face ramp has a dark notch around 0.5, which draws a horizon line across the letters of
  // every line.
  const Ramp gold({{0.0f, Vga(63, 62, 48)}, {0.42f, Vga(58, 44, 14)}, {0.5f, Vga(30, 14, 2)}, {0.52f, Vga(44, 22, 4)},
                   {0.8f, Vga(62, 46, 16)}, {1.0f, Vga(63, 60, 40)}});
  const Ramp ice({{0.0f, Vga(60, 63, 63)}, {0.45f, Vga(24, 46, 60)}, {0.5f, Vga(4, 10, 28)}, {0.53f, Vga(14, 24, 44)},
                  {1.0f, Vga(50, 60, 63)}});
  const Ramp fire({{0.0f, Vga(63, 63, 50)}, {0.42f, Vga(63, 44, 10)}, {0.5f, Vga(40, 6, 4)}, {0.53f, Vga(52, 12, 18)},
                   {1.0f, Vga(63, 44, 54)}});
  const Ramp jade({{0.0f, Vga(56, 63, 56)}, {0.45f, Vga(16, 54, 30)}, {0.5f, Vga(2, 20, 10)}, {0.53f, Vga(8, 34, 20)},
                   {1.0f, Vga(44, 63, 44)}});
  const Ramp steel({{0.0f, Vga(63, 63, 63)}, {0.45f, Vga(40, 42, 48)}, {0.5f, Vga(12, 12, 18)}, {0.53f, Vga(24, 24, 30)},
                    {1.0f, Vga(58, 58, 62)}});
  const Ramp copper({{0.0f, Vga(63, 56, 44)}, {0.45f, Vga(54, 28, 14)}, {0.5f, Vga(22, 6, 2)}, {0.53f, Vga(36, 14, 6)},
                     {1.0f, Vga(63, 44, 30)}});
  const Ramp dusk({{0.0f, Vga(63, 58, 50)}, {0.45f, Vga(56, 26, 40)}, {0.5f, Vga(18, 4, 20)}, {0.53f, Vga(34, 8, 34)},
                   {1.0f, Vga(63, 40, 30)}});
  // Fields in order are file, variant, lines as text with cell width and height, gap, centre_y,
  // face, side, glow and backdrop. Only the two-line cards use a nonzero gap.
  return {
      {"KAMBREL.WUX", wux::Variant::k01, {{"KAMBREL", 7, 10}}, 0, 88, gold, Vga(26, 10, 2), Vga(18, 6, 20),
       KambrelBackdrop},
      {"VECTORS.WUX", wux::Variant::k03, {{"VECTORS", 7, 10}}, 0, 88, ice, Vga(4, 14, 30), Vga(0, 14, 24),
       VectorsBackdrop},
      {"PLASMAP.WUX", wux::Variant::k04, {{"PLASMA", 9, 11}, {"PICTURES", 4, 5}}, 10, 100, fire, Vga(30, 4, 10),
       Vga(20, 4, 12), PlasmaBackdrop},
      {"SCROLLS.WUX", wux::Variant::k04, {{"SCROLLS", 7, 10}}, 0, 100, jade, Vga(2, 20, 12), Vga(0, 16, 10),
       ScrollsBackdrop},
      {"SHADEBBS.WUX", wux::Variant::k03, {{"SHADE", 8, 9}, {"BOBS", 8, 9}}, 12, 100, steel, Vga(14, 14, 22),
       Vga(20, 8, 2), ShadeBobsBackdrop},
      {"SURFACE.WUX", wux::Variant::k04, {{"SURFACE", 7, 10}}, 0, 62, copper, Vga(26, 8, 2), Vga(8, 14, 6),
       SurfaceBackdrop},
      {"THEEND.WUX", wux::Variant::k01, {{"THE END", 7, 10}}, 0, 62, dusk, Vga(20, 4, 22),
       Vga(24, 6, 16), TheEndBackdrop},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_title_cards OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // Cards are written in order. The first failed write stops the run with exit code 1, and files
  // already written stay in place.
  for (const Card& card : Cards()) {
    wux::Picture picture;
    DrawCard(card, &picture);
    std::string error;
    if (!wux::WriteFile(dir + "/" + card.file, picture, card.variant, &error)) {
      std::fprintf(stderr, "make_title_cards: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
