/*
 * Draws a lit surface z = f(x, y) as a grid of flat-shaded triangles. ComputeGrid samples the
 * configured function from x1, y1 in kGrid steps, scales each height and projects it to a screen
 * point. DrawFacets then shades each grid cell by how its normal meets the light and fills the
 * cell's two triangles in row order. The four SurfaceConfig constants choose the function, range,
 * light and colour rule for each program.
 */
#include "grafa/surface_plot.h"

#include <cmath>
#include <numbers>

#include "graphics/bgi.h"
#include "dos/clock.h"

namespace grafa {

namespace {
constexpr double kPi = std::numbers::pi;
}  // namespace

const SurfaceConfig kGrafa2 = {.name = "Grafa2",
                               .kind = SurfaceKind::kFlower,
                               .petals = 3,
                               .x1 = -4 * kPi,
                               .y1 = -4 * kPi,
                               .x2 = 4 * kPi,
                               .y2 = 4 * kPi,
                               .light = {-1, 1, -1},
                               .rule = ColourRule::kLinear,
                               .dithered_background = true};
const SurfaceConfig kGrafa3 = {.name = "Grafa3",
                               .kind = SurfaceKind::kFlower,
                               .petals = 5,
                               .x1 = -4 * kPi,
                               .y1 = -4 * kPi,
                               .x2 = 4 * kPi,
                               .y2 = 4 * kPi,
                               .light = {-1, 1, -1},
                               .rule = ColourRule::kLinear,
                               .dithered_background = false};
const SurfaceConfig kGrafa8 = {.name = "Grafa8",
                               .kind = SurfaceKind::kRipple,
                               .petals = 0,
                               .x1 = -kPi,
                               .y1 = -kPi,
                               .x2 = kPi,
                               .y2 = kPi,
                               .light = {1, -1, -1},
                               .rule = ColourRule::kSquared,
                               .dithered_background = false};
const SurfaceConfig kGrafa9 = {.name = "Grafa9",
                               .kind = SurfaceKind::kRipple,
                               .petals = 0,
                               .x1 = -2 * kPi,
                               .y1 = -2 * kPi,
                               .x2 = 2 * kPi,
                               .y2 = 2 * kPi,
                               .light = {1, -1, -1},
                               .rule = ColourRule::kLinear,
                               .dithered_background = false};

double FlowerAngle(double x, double y) {
  // The polar angle in -pi/2..3pi/2: x = -1, y = 0 gives atan(0) + pi = pi.
  if (x != 0) return std::atan(y / x) + (x < 0 ? kPi : 0.0);
  // On the y axis y / x cannot be taken; y = -3 gives 3pi/2. Flower only asks for r of at least
  // 2pi, so the origin never reaches here from it.
  return kPi / 2 + (y < 0 ? kPi : 0.0);
}

double Flower(double x, double y, int petals) {
  const double r = std::sqrt(x * x + y * y);
  // A single bump up to 1 inside r = 2pi, then a ring out to 4pi whose height the petal term
  // scales from 0 to 2; beyond that the surface is flat at 0.
  if (r < 2 * kPi) return 0.5 * (1 - std::cos(r));
  if (r < 4 * kPi) return 0.5 * (1 - std::cos(petals * FlowerAngle(x, y))) * (1 - std::cos(r));
  return 0;
}

double Ripple(double x, double y) { return std::sin(std::sqrt((x * x + y * y) / 0.5 + 0.8)); }

double SurfaceFunction(const SurfaceConfig& config, double x, double y) {
  return config.kind == SurfaceKind::kFlower ? Flower(x, y, config.petals) : Ripple(x, y);
}

std::uint8_t FacetColour(const FacetPoint& p0, const FacetPoint& p1, const FacetPoint& p2, const Light& light,
                         ColourRule rule) {
  double ua = p1.a - p0.a, ub = p1.b - p0.b, uc = p1.c - p0.c;
  double va = p2.a - p0.a, vb = p2.b - p0.b, vc = p2.c - p0.c;
  // Neither edge can be zero: one runs 4 along a, the other 4 along b.
  const double lu = std::sqrt(ua * ua + ub * ub + uc * uc);
  const double lv = std::sqrt(va * va + vb * vb + vc * vc);
  ua /= lu, ub /= lu, uc /= lu;
  va /= lv, vb /= lv, vc /= lv;
  double na = ub * vc - uc * vb, nb = uc * va - ua * vc, nc = ua * vb - ub * va;
  const double ln = std::sqrt(na * na + nb * nb + nc * nc);
  na /= ln, nb /= ln, nc /= ln;
  // A flat facet has unit edges (0, 1, 0) and (1, 0, 0) and normal (0, 0, -1); both lights have c
  // = -1, so d = 1, giving colour 32 by the linear rule and 21 by the squared one.
  const double d = light.a * na + light.b * nb + light.c * nc;  // -sqrt(3)..sqrt(3)
  // Squaring lights facets that face toward or away from the light alike, within 0..63.
  if (rule == ColourRule::kSquared) return static_cast<std::uint8_t>(std::lround(d * d * 63 / 3));
  // -55..55; the low byte puts facets turned away at 201..255, black in every palette here.
  return static_cast<std::uint8_t>(std::lround(d * 63 / 2) & 0xFF);
}

ScreenPoint ProjectSample(int row, int column, double height) {
  // Each row moves a point 2 left and 2 down, each column 4 right and about half a pixel down, and
  // height raises it: row 10, column 20 at height 0 gives (161, 80).
  const double sx = std::round(4.0 * column - 0.5 * (4.0 * row)) + 101;
  const double sy = 50 - std::round(-0.12 * (4.0 * column) - 0.5 * (4.0 * row) + height);
  return {static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy)};
}

void SurfacePlot::ComputeGrid() {
  const double dx = (config_.x2 - config_.x1) / kGrid;
  const double dy = (config_.y2 - config_.y1) / kGrid;
  // x runs along columns j and y along rows i; heights are kept for the shading, and points for
  // the polygons.
  for (int i = 0; i < kGrid; ++i) {
    for (int j = 0; j < kGrid; ++j) {
      // The last sample lies one step short of x2 and y2.
      const double x = j * dx + config_.x1;
      const double y = i * dy + config_.y1;
      heights_[i][j] = kHeightScale * SurfaceFunction(config_, x, y);
      points_[i][j] = ProjectSample(i, j, heights_[i][j]);
      // A square root and up to three trigonometric calls, then the projection.
      dos::Charge(dos::Work::kFloatOp, 3);
      dos::Charge(dos::Work::kVertexMath);
    }
  }
}

void SurfacePlot::DrawFacets() {
  for (int i = 0; i < kGrid - 1; ++i) {
    for (int j = 0; j < kGrid - 1; ++j) {
      // Facet corners are 4 apart per grid step, the spacing the projection uses, so the shaded
      // slope matches the drawn one.
      const std::uint8_t colour =
          FacetColour({4.0 * i, 4.0 * j, heights_[i][j]}, {4.0 * i, 4.0 * j + 4, heights_[i][j + 1]},
                      {4.0 * i + 4, 4.0 * j, heights_[i + 1][j]}, config_.light, config_.rule);
      // Three square roots plus two vectors' worth of products and divisions.
      dos::Charge(dos::Work::kFloatOp, 3);
      dos::Charge(dos::Work::kVertexMath, 2);
      // FillPoly outlines with the current colour as well as filling, so both are set to the
      // facet's colour.
      graphics::SetFillStyle(1, colour);
      graphics::SetColor(colour);
      const auto at = [this](int r, int c) { return graphics::Point{points_[r][c].x, points_[r][c].y}; };
      // Both triangles of a cell take the first one's colour; later cells
      // overwrite earlier ones, the only hidden-surface rule.
      const graphics::Point first[3] = {at(i, j), at(i, j + 1), at(i + 1, j)};
      const graphics::Point second[3] = {at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
      graphics::FillPoly(3, first);
      graphics::FillPoly(3, second);
    }
  }
}

}  // namespace grafa
