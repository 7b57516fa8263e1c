// Drawing helpers for the picture generators: a float RGB canvas, masks with
// distance fields and blurs, our own block type face, and the reduction of a
// canvas to a 256-colour picture with a 0..63 palette. Everything is plain
// arithmetic on the build machine, so a generator gives the same bytes on
// every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/common/wux_writer.h"

namespace wux {

struct Rgb {
  float r = 0, g = 0, b = 0;  // display intensity 0..1, as the DAC's 0..63 / 63; clipped when reduced
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }  // t 0..1
// An RGB colour from 0..63 components, as a palette would hold them.
inline Rgb Vga(int r, int g, int b) { return {r / 63.0f, g / 63.0f, b / 63.0f}; }

// sin, cos, exp, log and pow from + - * / only: the C library picks its own
// versions per processor, and a picture must come out the same everywhere.
// Accurate to about 1e-13 (log and pow for x > 0; exp for |x| < 700).
double Sin(double x);
double Cos(double x);
double Exp(double x);
double Log(double x);
double Pow(double x, double y);
inline float Sin(float x) { return static_cast<float>(Sin(static_cast<double>(x))); }
inline float Cos(float x) { return static_cast<float>(Cos(static_cast<double>(x))); }
inline float Exp(float x) { return static_cast<float>(Exp(static_cast<double>(x))); }
inline float Pow(float x, float y) { return static_cast<float>(Pow(static_cast<double>(x), static_cast<double>(y))); }

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float x);  // 0..1, Hermite

// A colour ramp through stops at positions 0..1 (ascending), sampled linearly.
class Ramp {
 public:
  struct Stop {
    float at;
    Rgb colour;
  };
  explicit Ramp(std::vector<Stop> stops) : stops_(std::move(stops)) {}
  Rgb operator()(float t) const;

 private:
  std::vector<Stop> stops_;
};

template <typename T>
struct Grid {
  int width = 0, height = 0;
  std::vector<T> cells;
  Grid() = default;
  Grid(int w, int h, T fill = T{}) : width(w), height(h), cells(static_cast<std::size_t>(w) * h, fill) {}
  T& at(int x, int y) { return cells[static_cast<std::size_t>(y) * width + x]; }
  const T& at(int x, int y) const { return cells[static_cast<std::size_t>(y) * width + x]; }
  // Clamped to the edges.
  const T& edge(int x, int y) const {
    x = x < 0 ? 0 : x >= width ? width - 1 : x;
    y = y < 0 ? 0 : y >= height ? height - 1 : y;
    return at(x, y);
  }
};
using Canvas = Grid<Rgb>;
using Mask = Grid<float>;  // coverage or height, usually 0..1

// Distance in cells from each cell with a value >= 0.5 to the nearest cell
// below 0.5 (0 outside); exact Euclidean.
Mask DistanceInside(const Mask& mask);
// Three box blurs of `radius` cells: close to a Gaussian of sigma ~ radius.
Mask Blur(const Mask& mask, int radius);
Mask Shifted(const Mask& mask, int dx, int dy);  // cells moved by (dx, dy); 0 comes in
// Averages factor x factor blocks: supersampled drawing down to the picture.
Canvas Downsample(const Canvas& canvas, int factor);
Mask Downsample(const Mask& mask, int factor);

// Filled convex polygon (corners in order, either winding) as coverage 0..1
// of each cell, 4x4 samples a cell; keeps the larger of old and new.
struct Point {
  float x, y;
};
void FillConvex(Mask& mask, const std::vector<Point>& corners);
// A line of `width` cells with round ends, antialiased; keeps the larger.
void DrawLine(Mask& mask, Point from, Point to, float width);
// Pastes `colour` over the canvas where `coverage` says (0..1, scaled by `alpha`).
void Paint(Canvas& canvas, const Mask& coverage, Rgb colour, float alpha = 1);

// The block type face. Each glyph is a grid of square-cornered cells, 7 rows
// high and 1..5 columns wide, one cell per stroke; every outer corner of the
// outline is cut at 45 degrees by `chamfer` of a cell, which turns the
// stair steps of the diagonals into slopes. Letters A-Z, digits, space and
// . , ! ? - : ' / are drawn; other characters set as space.
struct TypeStyle {
  float cell_width = 8;   // one column, in mask cells
  float cell_height = 8;  // one row
  float gap = 1;          // columns between letters
  float chamfer = 0.5f;   // of the smaller cell side, 0..1
};
constexpr int kGlyphRows = 7;
float TextWidth(const std::string& text, const TypeStyle& style);  // in mask cells
float TextHeight(const TypeStyle& style);
// Sets `text` into `mask` with its top-left corner at (x, y), as coverage
// 0..1 (4x4 samples a cell), taking the larger of existing and new coverage.
void SetText(Mask& mask, const std::string& text, float x, float y, const TypeStyle& style);

// Reduces a canvas (320x200) to palette entries first..first+count-1
// (count <= 256) by median cut in 6-bit colour, with a light ordered dither
// against banding. Entries are ordered by how many pixels use them, most
// first, so the commonest colours get the low indices that WUX04 can write as
// literals. Entries outside the range keep what `picture` held.
void Quantize(const Canvas& canvas, int first, int count, bool dither, Picture* picture);

}  // namespace wux
