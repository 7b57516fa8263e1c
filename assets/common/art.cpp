/*
 * Implements the drawing and reduction helpers declared in art.h. The maths functions are built
 * from plain series, so results do not depend on the C library. Generators draw shapes and text
 * into Masks as 0..1 coverage, where each drawing call keeps the larger of old and new values.
 * Paint then mixes colours into a Canvas through a mask, and Downsample averages a supersampled
 * canvas down to size. Quantize turns the final Canvas into palette entries and pixel indices of a
 * Picture. The glyph table is the only shared data, and it is constant.
 */
#include "assets/common/art.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace wux {

namespace {
constexpr double kPiD = 3.14159265358979323846;
constexpr double kLn2 = 0.69314718055994530942;
}  // namespace

double Sin(double x) {
  // Reduces x to the nearest multiple of 2*pi: for x = 4, floor(0.637 + 0.5) = 1, so r = 4 - 6.283
  // = -2.283.
  double r = x - 2 * kPiD * std::floor(x / (2 * kPiD) + 0.5);  // -pi..pi
  // Folds r into -pi/2..pi/2 using sin(pi - r) = sin(r): the -2.283 above becomes -pi + 2.283 =
  // -0.858, whose sine matches sin(4) = -0.757.
  if (r > kPiD / 2) r = kPiD - r;
  if (r < -kPiD / 2) r = -kPiD - r;
  const double r2 = r * r;
  double term = r, sum = r;
  for (int n = 1; n <= 9; ++n) {  // Taylor series to r^19: error below 1e-15 on -pi/2..pi/2
    term *= -r2 / ((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

double Cos(double x) { return Sin(x + kPiD / 2); }

double Exp(double x) {
  // Keeps k within about ±1010, so ldexp stays inside the double exponent range.
  x = std::clamp(x, -700.0, 700.0);
  // Splits x into k*ln2 + r: for x = 1, k = floor(1.443 + 0.5) = 1 and r = 0.307. The series gives
  // e^r = 1.359, and ldexp doubles it to 2.718.
  const double k = std::floor(x / kLn2 + 0.5);
  const double r = x - k * kLn2;  // |r| <= ln 2 / 2
  double term = 1, sum = 1;
  for (int n = 1; n <= 16; ++n) {
    term *= r / n;
    sum += term;
  }
  return std::ldexp(sum, static_cast<int>(k));
}

double Log(double x) {
  // Zero, negative and NaN inputs all return -1e300 instead of failing.
  if (!(x > 0)) return -1e300;
  int e = 0;
  double m = std::frexp(x, &e);  // 0.5..1
  // Moves the mantissa into 0.707..1.414 so it lies near 1, where the series converges fast. For x
  // = 3, frexp gives m = 0.75 and e = 2, and m stays as it is.
  if (m < 0.70710678118654752) {
    m *= 2;
    --e;
  }
  // ln m = 2 * atanh(s), summed as 2 * (s + s^3/3 + s^5/5 ...). For m = 0.75, s = -0.1429, giving
  // -0.288; adding 2*ln2 yields ln 3 = 1.099.
  const double s = (m - 1) / (m + 1), s2 = s * s;  // |s| < 0.172
  double term = s, sum = s;
  for (int n = 3; n <= 29; n += 2) {
    term *= s2;
    sum += term / n;
  }
  return 2 * sum + e * kLn2;
}

double Pow(double x, double y) {
  // Zero to any nonzero power gives 0 and 0^0 gives 1, so Log never sees zero from here.
  if (x == 0) return y == 0 ? 1 : 0;
  return Exp(y * Log(x));
}

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

float SmoothStep(float edge0, float edge1, float x) {
  const float t = Clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

// Below the first stop returns the first colour, above the last returns the last, and in between
// interpolates between the bracketing pair. With stops at 0 and 0.5, t = 0.25 mixes them half and
// half.
Rgb Ramp::operator()(float t) const {
  if (stops_.empty()) return {};
  if (t <= stops_.front().at) return stops_.front().colour;
  for (std::size_t i = 1; i < stops_.size(); ++i) {
    if (t <= stops_[i].at) {
      const float span = stops_[i].at - stops_[i - 1].at;
      // Two stops at the same position give span 0, and the later stop's colour is used.
      return Mix(stops_[i - 1].colour, stops_[i].colour, span > 0 ? (t - stops_[i - 1].at) / span : 1);
    }
  }
  return stops_.back().colour;
}

namespace {

// One line of the squared Euclidean distance transform (lower envelope of
// parabolas): f holds 0 or "infinity", d receives the squared distances.
void Edt1d(const std::vector<float>& f, std::vector<float>& d, std::vector<int>& v, std::vector<float>& z) {
  const int n = static_cast<int>(f.size());
  const float inf = std::numeric_limits<float>::max();
  int k = 0;
  // v holds the positions of the parabolas in the lower envelope and z the boundaries between
  // them. The caller must size v to at least n and z to at least n+1.
  v[0] = 0;
  z[0] = -inf;
  z[1] = inf;
  for (int q = 1; q < n; ++q) {
    float s;
    for (;;) {
      const int p = v[k];
      // Position where the parabolas rooted at q and p cross. With both f values 0, p = 2 and q =
      // 5 give s = (25 - 4) / 6 = 3.5, the midpoint.
      s = ((f[q] + static_cast<float>(q) * q) - (f[p] + static_cast<float>(p) * p)) / (2.0f * (q - p));
      if (s > z[k] || k == 0) break;
      --k;
    }
    if (s <= z[k]) {  // only when k == 0 and the new parabola covers everything
      v[0] = q;
      z[0] = -inf;
      z[1] = inf;
      continue;
    }
    ++k;
    v[k] = q;
    z[k] = s;
    z[k + 1] = inf;
  }
  k = 0;
  for (int q = 0; q < n; ++q) {
    while (z[k + 1] < q) ++k;
    const float dq = static_cast<float>(q - v[k]);
    // Evaluates the parabola that owns q: squared distance to v[k] plus that cell's own value.
    d[q] = dq * dq + f[v[k]];
  }
}

}  // namespace

// Separable transform: a pass down each column gives squared vertical distances, then a pass along
// each row over those values gives exact squared Euclidean distances.
Mask DistanceInside(const Mask& mask) {
  const int w = mask.width, h = mask.height;
  // Finite rather than float max, so that f + q*q in Edt1d cannot overflow. A mask with no cell
  // below 0.5 therefore comes out near sqrt(1e12) = 1e6 everywhere.
  const float big = 1e12f;  // farther than any real distance, yet finite
  Mask squared(w, h);
  const int n = std::max(w, h);
  std::vector<float> f(n), d(n), z(n + 1);
  std::vector<int> v(n);
  for (int x = 0; x < w; ++x) {
    f.resize(h);
    d.resize(h);
    // Cells below 0.5 are the sources at distance 0.
    for (int y = 0; y < h; ++y) f[y] = mask.at(x, y) >= 0.5f ? big : 0;
    Edt1d(f, d, v, z);
    for (int y = 0; y < h; ++y) squared.at(x, y) = d[y];
  }
  Mask out(w, h);
  for (int y = 0; y < h; ++y) {
    f.resize(w);
    d.resize(w);
    for (int x = 0; x < w; ++x) f[x] = squared.at(x, y);
    Edt1d(f, d, v, z);
    for (int x = 0; x < w; ++x) out.at(x, y) = mask.at(x, y) >= 0.5f ? std::sqrt(d[x]) : 0;
  }
  return out;
}

namespace {

// Running-sum box filter of width 2*radius+1 along rows or columns, with out-of-range reads
// clamped to the edge cell. in and out must be different masks of the same size.
void BoxPass(const Mask& in, Mask& out, int radius, bool horizontal) {
  const int w = in.width, h = in.height;
  const int lines = horizontal ? h : w, len = horizontal ? w : h;
  const float scale = 1.0f / static_cast<float>(2 * radius + 1);
  for (int line = 0; line < lines; ++line) {
    auto get = [&](int i) {
      i = i < 0 ? 0 : i >= len ? len - 1 : i;
      return horizontal ? in.at(i, line) : in.at(line, i);
    };
    double sum = 0;  // double keeps the running sum exact enough over 1000s of cells
    // Primes the window centred on cell 0; edge clamping counts cell 0 radius+1 times.
    for (int i = -radius; i <= radius; ++i) sum += get(i);
    for (int i = 0; i < len; ++i) {
      (horizontal ? out.at(i, line) : out.at(line, i)) = static_cast<float>(sum) * scale;
      // Slides the window one cell: adds the cell entering on the right and drops the one leaving
      // on the left. This costs the same for any radius.
      sum += get(i + radius + 1) - get(i - radius);
    }
  }
}

}  // namespace

Mask Blur(const Mask& mask, int radius) {
  if (radius <= 0) return mask;
  Mask a = mask, b(mask.width, mask.height);
  // Each round blurs horizontally into b and then vertically back into a, so a holds the result
  // after three rounds.
  for (int pass = 0; pass < 3; ++pass) {
    BoxPass(a, b, radius, true);
    BoxPass(b, a, radius, false);
  }
  return a;
}

// Cell (x, y) takes its value from (x - dx, y - dy), so dx = 2 moves content two cells right.
// Cells with no source stay 0.
Mask Shifted(const Mask& mask, int dx, int dy) {
  Mask out(mask.width, mask.height);
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const int sx = x - dx, sy = y - dy;
      if (sx >= 0 && sy >= 0 && sx < mask.width && sy < mask.height) out.at(x, y) = mask.at(sx, sy);
    }
  }
  return out;
}

// Integer division drops partial blocks: a width of 321 with factor 2 gives 160, and the last
// column is not read.
Canvas Downsample(const Canvas& canvas, int factor) {
  Canvas out(canvas.width / factor, canvas.height / factor);
  const float scale = 1.0f / static_cast<float>(factor * factor);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      Rgb sum;
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) sum = sum + canvas.at(x * factor + i, y * factor + j);
      out.at(x, y) = sum * scale;
    }
  }
  return out;
}

Mask Downsample(const Mask& mask, int factor) {
  Mask out(mask.width / factor, mask.height / factor);
  const float scale = 1.0f / static_cast<float>(factor * factor);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      float sum = 0;
      for (int j = 0; j < factor; ++j)
        for (int i = 0; i < factor; ++i) sum += mask.at(x * factor + i, y * factor + j);
      out.at(x, y) = sum * scale;
    }
  }
  return out;
}

// Fewer than three corners draw nothing. Only cells in the corners' bounding box are sampled.
void FillConvex(Mask& mask, const std::vector<Point>& corners) {
  if (corners.size() < 3) return;
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  // Inside when on the same side of every edge as the polygon's winding.
  double area = 0;
  // Shoelace sum of twice the signed area; its sign gives the winding, so either order of corners
  // works.
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % corners.size()];
    area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  // Multiplying each edge's cross product by this sign makes inside points non-negative for both
  // windings.
  const float sign = area < 0 ? -1.0f : 1.0f;
  constexpr int kSamples = 4;
  for (int y = std::max(0, static_cast<int>(std::floor(y0))); y <= std::min(mask.height - 1, static_cast<int>(y1)); ++y) {
    for (int x = std::max(0, static_cast<int>(std::floor(x0))); x <= std::min(mask.width - 1, static_cast<int>(x1)); ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const float px = static_cast<float>(x) + (sx + 0.5f) / kSamples;
          const float py = static_cast<float>(y) + (sy + 0.5f) / kSamples;
          bool inside = true;
          for (std::size_t i = 0; i < corners.size() && inside; ++i) {
            const Point& a = corners[i];
            const Point& b = corners[(i + 1) % corners.size()];
            inside = sign * ((b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x)) >= 0;
          }
          hits += inside;
        }
      }
      // Coverage is the fraction of the 16 samples inside, for example 6 hits gives 0.375, and it
      // never lowers an existing value.
      if (hits) mask.at(x, y) = std::max(mask.at(x, y), static_cast<float>(hits) / (kSamples * kSamples));
    }
  }
}

void DrawLine(Mask& mask, Point from, Point to, float width) {
  const float r = width / 2;
  // The bounding box is padded by the radius plus one cell, for the soft edge.
  const int x0 = std::max(0, static_cast<int>(std::floor(std::min(from.x, to.x) - r - 1)));
  const int x1 = std::min(mask.width - 1, static_cast<int>(std::ceil(std::max(from.x, to.x) + r + 1)));
  const int y0 = std::max(0, static_cast<int>(std::floor(std::min(from.y, to.y) - r - 1)));
  const int y1 = std::min(mask.height - 1, static_cast<int>(std::ceil(std::max(from.y, to.y) + r + 1)));
  const float dx = to.x - from.x, dy = to.y - from.y;
  const float len2 = dx * dx + dy * dy;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f - from.x, py = static_cast<float>(y) + 0.5f - from.y;
      // Projects the cell centre onto the segment and clamps it to the ends, which gives the round
      // caps. A zero-length line has len2 = 0 and draws a dot of radius r.
      const float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
      const float ex = px - t * dx, ey = py - t * dy;
      // Full at distance r - 0.5 or less, zero at r + 0.5 or more. With width 2, a centre 1.25
      // from the segment gets 0.25.
      const float coverage = Clamp01(r + 0.5f - std::sqrt(ex * ex + ey * ey));  // one cell of soft edge
      if (coverage > 0) mask.at(x, y) = std::max(mask.at(x, y), coverage);
    }
  }
}

// Walks cells by index, so coverage must have the same width and height as the canvas. Each cell
// moves toward colour by coverage times alpha.
void Paint(Canvas& canvas, const Mask& coverage, Rgb colour, float alpha) {
  for (std::size_t i = 0; i < canvas.cells.size(); ++i) {
    const float a = Clamp01(coverage.cells[i] * alpha);
    if (a > 0) canvas.cells[i] = Mix(canvas.cells[i], colour, a);
  }
}

// ---------------------------------------------------------------------------
// The block type face.

namespace {

// One table entry: a character and its rows, up to 5 columns wide.
struct Glyph {
  char ch;
  const char* rows[kGlyphRows];  // '#' filled, '.' empty; all rows one width
};

// Diagonal strokes are chains of cells that touch at corners; the renderer
// bridges them into slopes.
const Glyph kGlyphs[] = {
    {'A', {"#####", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {"#####", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {"#####", "#....", "#....", "#..##", "#...#", "#...#", "#####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"....#", "....#", "....#", "....#", "....#", "#...#", "#####"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {"#####", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}},
    {'P', {"#####", "#...#", "#...#", "#####", "#....", "#....", "#...."}},
    {'Q', {"#####", "#...#", "#...#", "#...#", "#.#.#", "#..#.", "###.#"}},
    {'R', {"#####", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {"#####", "#....", "#....", "#####", "....#", "....#", "#####"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "#####"}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#...#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {"#####", "#...#", "#..##", "#.#.#", "##..#", "#...#", "#####"}},
    {'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'2', {"#####", "....#", "....#", "#####", "#....", "#....", "#####"}},
    {'3', {"#####", "....#", "....#", ".####", "....#", "....#", "#####"}},
    {'4', {"#...#", "#...#", "#...#", "#####", "....#", "....#", "....#"}},
    {'5', {"#####", "#....", "#....", "#####", "....#", "....#", "#####"}},
    {'6', {"#####", "#....", "#....", "#####", "#...#", "#...#", "#####"}},
    {'7', {"#####", "....#", "....#", "...#.", "..#..", "..#..", "..#.."}},
    {'8', {"#####", "#...#", "#...#", "#####", "#...#", "#...#", "#####"}},
    {'9', {"#####", "#...#", "#...#", "#####", "....#", "....#", "#####"}},
    {' ', {"...", "...", "...", "...", "...", "...", "..."}},
    {'.', {".", ".", ".", ".", ".", ".", "#"}},
    {',', {".", ".", ".", ".", ".", "#", "#"}},
    {'!', {"#", "#", "#", "#", "#", ".", "#"}},
    {'?', {"#####", "....#", "....#", "..###", "..#..", ".....", "..#.."}},
    {'-', {"...", "...", "...", "###", "...", "...", "..."}},
    {':', {".", "#", ".", ".", ".", "#", "."}},
    {'\'', {"#", "#", ".", ".", ".", ".", "."}},
    {'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
};

// Lowercase folds to uppercase. Unknown characters fall back to the space glyph, which is in the
// table, so the recursion ends.
const Glyph& GlyphFor(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kGlyphs)
    if (g.ch == c) return g;
  return GlyphFor(' ');
}

// Width taken from the first row, since all rows of a glyph are the same length.
int GlyphColumns(const Glyph& g) { return static_cast<int>(std::strlen(g.rows[0])); }

// A glyph's cells unpacked once, for the many samples a letter takes.
struct Cells {
  int columns = 0;
  // Five columns is the widest glyph in the table.
  bool filled[kGlyphRows][5] = {};

  explicit Cells(const Glyph& g) : columns(GlyphColumns(g)) {
    for (int r = 0; r < kGlyphRows; ++r)
      for (int c = 0; c < columns; ++c) filled[r][c] = g.rows[r][c] == '#';
  }
  // Anything outside the grid reads as empty, so edge cells treat beyond-the-glyph neighbours as
  // blank.
  bool operator()(int col, int row) const {
    return col >= 0 && row >= 0 && row < kGlyphRows && col < columns && filled[row][col];
  }
};

// Whether the point (u, v), 0..1 across the cell (col, row), is ink. Corners
// are named by their direction (dx, dy), each -1 or +1.
bool Ink(const Cells& g, int col, int row, float u, float v, float chamfer) {
  const bool filled = g(col, row);
  for (int dy = -1; dy <= 1; dy += 2) {
    for (int dx = -1; dx <= 1; dx += 2) {
      // 0 at the corner, 1 on the diagonal through the other two corners.
      const float t = (dx < 0 ? u : 1 - u) + (dy < 0 ? v : 1 - v);
      // t is the sum of the distances to the corner along each axis. With dx = dy = -1, u = 0.3
      // and v = 0.2 give t = 0.5.
      const bool side_x = g(col + dx, row), side_y = g(col, row + dy);
      const bool diagonal = g(col + dx, row + dy);
      if (filled) {
        // An outer corner is cut, unless a neighbour across it is bridged
        // towards this cell (the cut would notch the slope). The end of a
        // one-cell stroke keeps half its cut, so it stays blunt.
        const bool thin = !g(col - dx, row) || !g(col, row - dy);
        // Thin means this cell has no neighbour on the opposite side in x or in y.
        if (!side_x && !side_y && !diagonal && t < (thin ? chamfer * 0.5f : chamfer)) {
          const bool slope_x = g(col + dx, row - dy) && !g(col, row - dy);
          const bool slope_y = g(col - dx, row + dy) && !g(col - dx, row);
          if (!slope_x && !slope_y) return false;
        }
      } else if (side_x && side_y) {
        // Between two strokes: a slope where they only touch at a corner,
        // a fillet in an inner corner.
        if (t < (diagonal ? chamfer : 1.0f)) return true;
      }
    }
  }
  return filled;
}

}  // namespace

// Sums glyph widths plus one gap between letters but none after the last. For "AI" with defaults,
// (5 + 1 + 3) * 8 = 72 mask cells.
float TextWidth(const std::string& text, const TypeStyle& style) {
  float columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    columns += static_cast<float>(GlyphColumns(GlyphFor(text[i])));
    if (i + 1 < text.size()) columns += style.gap;
  }
  return columns * style.cell_width;
}

float TextHeight(const TypeStyle& style) { return kGlyphRows * style.cell_height; }

// Each letter is sampled over the mask cells its box overlaps, mapped into glyph coordinates, and
// tested with Ink. Letters advance exactly as TextWidth counts them.
void SetText(Mask& mask, const std::string& text, float x, float y, const TypeStyle& style) {
  constexpr int kSamples = 4;  // per mask cell and axis
  float left = x;
  for (char c : text) {
    const Cells g(GlyphFor(c));
    const int columns = g.columns;
    const float right = left + static_cast<float>(columns) * style.cell_width;
    const float bottom = y + TextHeight(style);
    // The +1 past ceil makes sure the last partly covered row and column are visited.
    for (int my = std::max(0, static_cast<int>(std::floor(y))); my < std::min(mask.height, static_cast<int>(std::ceil(bottom)) + 1); ++my) {
      for (int mx = std::max(0, static_cast<int>(std::floor(left))); mx < std::min(mask.width, static_cast<int>(std::ceil(right)) + 1); ++mx) {
        int hits = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            const float gx = (static_cast<float>(mx) + (sx + 0.5f) / kSamples - left) / style.cell_width;
            const float gy = (static_cast<float>(my) + (sy + 0.5f) / kSamples - y) / style.cell_height;
            // Samples outside the glyph, including those in the gap, add nothing but still count
            // in the 16 divisor.
            if (gx < 0 || gy < 0 || gx >= static_cast<float>(columns) || gy >= kGlyphRows) continue;
            const int col = static_cast<int>(gx), row = static_cast<int>(gy);
            if (Ink(g, col, row, gx - static_cast<float>(col), gy - static_cast<float>(row), style.chamfer)) ++hits;
          }
        }
        const float coverage = static_cast<float>(hits) / (kSamples * kSamples);
        mask.at(mx, my) = std::max(mask.at(mx, my), coverage);
      }
    }
    left = right + style.gap * style.cell_width;
  }
}

// ---------------------------------------------------------------------------
// Reduction to 256 colours.

namespace {

// A median-cut box: the distinct colour keys it holds and their spread.
struct Box {
  std::vector<std::uint32_t> colours;  // 18-bit 6:6:6 keys
  double error = 0;                    // count-weighted squared spread
};

// Keys pack red in bits 12..17, green in 6..11 and blue in 0..5. Axis 0 is red, so the key 63<<12
// = 258048 has red 63.
int Component(std::uint32_t key, int axis) { return static_cast<int>((key >> (12 - 6 * axis)) & 63); }

// error is the sum of w*c^2 minus (sum of w*c)^2 / n, which equals the count-weighted squared
// distance from the mean. For values 10 and 20, each with count 1: 500 - 900/2 = 50.
void Measure(Box& box, const std::vector<std::uint32_t>& counts) {
  double n = 0, sum[3] = {}, sq[3] = {};
  for (std::uint32_t key : box.colours) {
    const double w = counts[key];
    n += w;
    for (int a = 0; a < 3; ++a) {
      const double c = Component(key, a);
      sum[a] += w * c;
      sq[a] += w * c * c;
    }
  }
  box.error = 0;
  for (int a = 0; a < 3; ++a) box.error += sq[a] - sum[a] * sum[a] / n;
}

}  // namespace

// picture->pixels must hold width*height entries and the palette 3 bytes per index up to
// first+count-1. Palette values are written as 0..63 components.
void Quantize(const Canvas& canvas, int first, int count, bool dither, Picture* picture) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  const int w = canvas.width, h = canvas.height;
  std::vector<std::uint32_t> keys(static_cast<std::size_t>(w) * h);
  std::vector<std::uint32_t> counts(1u << 18, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = canvas.at(x, y);
      // Half a level of ordered dither: breaks the 6-bit bands without grain.
      const float offset = dither ? (static_cast<float>(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f : 0.0f;
      std::uint32_t key = 0;
      for (float v : {c.r, c.g, c.b}) {
        // Rounds to 6 bits; the dither offset shifts the rounding point by at most about 0.42 of a
        // level.
        const int q = static_cast<int>(std::floor(Clamp01(v) * 63.0f + 0.5f + offset * 0.9f));
        key = key << 6 | static_cast<std::uint32_t>(std::clamp(q, 0, 63));
      }
      keys[static_cast<std::size_t>(y) * w + x] = key;
      ++counts[key];
    }
  }
  // Starts with one box holding every distinct colour that occurs.
  std::vector<Box> boxes(1);
  for (std::uint32_t key = 0; key < counts.size(); ++key)
    if (counts[key]) boxes[0].colours.push_back(key);
  Measure(boxes[0], counts);
  // Splits the box with the largest error until count boxes exist.
  while (static_cast<int>(boxes.size()) < count) {
    std::size_t worst = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i)
      if (boxes[i].error > boxes[worst].error) worst = i;
    Box& box = boxes[worst];
    // If the worst box holds one colour, every box does, so the loop stops with fewer than count
    // entries. Entries beyond those stay as they were.
    if (box.colours.size() < 2) break;
    // Splits along the axis with the widest range of values, where ties keep the earlier axis.
    int axis = 0, best_range = -1;
    for (int a = 0; a < 3; ++a) {
      int lo = 63, hi = 0;
      for (std::uint32_t key : box.colours) {
        lo = std::min(lo, Component(key, a));
        hi = std::max(hi, Component(key, a));
      }
      if (hi - lo > best_range) {
        best_range = hi - lo;
        axis = a;
      }
    }
    std::stable_sort(box.colours.begin(), box.colours.end(),
                     [axis](std::uint32_t a, std::uint32_t b) { return Component(a, axis) < Component(b, axis); });
    double total = 0;
    for (std::uint32_t key : box.colours) total += counts[key];
    double seen = 0;
    // Cuts at the first pixel-weighted median, with cut kept between 1 and size-1 so both halves
    // are non-empty. Counts 3, 1, 1, 1 give cut = 1.
    std::size_t cut = 1;
    for (std::size_t i = 0; i + 1 < box.colours.size(); ++i) {
      seen += counts[box.colours[i]];
      cut = i + 1;
      if (seen * 2 >= total) break;
    }
    Box upper;
    upper.colours.assign(box.colours.begin() + static_cast<long>(cut), box.colours.end());
    box.colours.resize(cut);
    Measure(box, counts);
    Measure(upper, counts);
    boxes.push_back(std::move(upper));
  }

  struct Entry {
    int rgb[3];
    std::uint64_t pixels = 0;
    int box;
  };
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    double n = 0, sum[3] = {};
    for (std::uint32_t key : boxes[i].colours) {
      n += counts[key];
      for (int a = 0; a < 3; ++a) sum[a] += static_cast<double>(counts[key]) * Component(key, a);
    }
    Entry e{};
    // An entry is its box's count-weighted mean, rounded to the nearest level.
    for (int a = 0; a < 3; ++a) e.rgb[a] = static_cast<int>(std::floor(sum[a] / n + 0.5));
    e.box = static_cast<int>(i);
    entries.push_back(e);
  }
  // Every colour to its nearest entry (green weighs most, as the eye does).
  std::vector<int> nearest(1u << 18, -1);
  // Matches each colour that occurs against all entries once; the result is cached per key. A key
  // can map to another box's entry.
  for (std::uint32_t key : keys) {
    if (nearest[key] >= 0) continue;
    int best = 0;
    long best_d = -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      long d = 0;
      static const int kWeight[3] = {3, 4, 2};
      for (int a = 0; a < 3; ++a) {
        const long diff = Component(key, a) - entries[i].rgb[a];
        d += kWeight[a] * diff * diff;
      }
      // Strict less-than keeps the lowest entry index on ties.
      if (best_d < 0 || d < best_d) {
        best_d = d;
        best = static_cast<int>(i);
      }
    }
    nearest[key] = best;
  }
  // Counts pixels per entry after mapping, so an entry may end up with 0.
  for (std::uint32_t key : keys) ++entries[static_cast<std::size_t>(nearest[key])].pixels;
  std::vector<int> order(entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // Stable, so entries with equal pixel counts keep box order.
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return entries[static_cast<std::size_t>(a)].pixels > entries[static_cast<std::size_t>(b)].pixels; });
  std::vector<int> index_of(entries.size());
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    const Entry& e = entries[static_cast<std::size_t>(order[rank])];
    // The most used entry gets index first, the next first+1, and so on.
    const int index = first + static_cast<int>(rank);
    index_of[static_cast<std::size_t>(order[rank])] = index;
    for (int a = 0; a < 3; ++a) picture->palette[static_cast<std::size_t>(3 * index + a)] = static_cast<std::uint8_t>(e.rgb[a]);
  }
  // Replaces each pixel with the palette index of its key's nearest entry.
  for (std::size_t p = 0; p < keys.size(); ++p)
    picture->pixels[p] = static_cast<std::uint8_t>(index_of[static_cast<std::size_t>(nearest[keys[p]])]);
}

}  // namespace wux
