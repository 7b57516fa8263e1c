// The surface plotter shared by GRAFA2, GRAFA3, GRAFA8 and GRAFA9: one
// flat-shaded surface z = f(x, y), sampled on a 60x60 grid, projected with a
// fixed oblique parallel projection and painted straight onto the screen from
// the back row to the front row.
#pragma once

#include <array>
#include <cstdint>

namespace grafa {

constexpr int kGrid = 60;              // samples per row and per column
constexpr double kHeightScale = 18.0;  // screen units per unit of f

enum class SurfaceKind : std::uint8_t { kFlower, kRipple };
// How a facet's light value d (-sqrt(3)..sqrt(3)) becomes a palette index.
enum class ColourRule : std::uint8_t {
  kLinear,   // low byte of round(31.5*d): 0..55 lit, 201..255 turned away
  kSquared,  // round(21*d*d): 0..63, raises the contrast
};

struct Light {
  double a, b, c;  // not of unit length: |L| = sqrt(3)
};

// What one program plots and how it colours it.
struct SurfaceConfig {
  const char* name;
  SurfaceKind kind;
  int petals;             // flower only: k
  double x1, y1, x2, y2;  // domain, radians
  Light light;
  ColourRule rule;
  bool dithered_background;  // GRAFA2's magenta gradient under a blue-grey ramp
};

extern const SurfaceConfig kGrafa2;
extern const SurfaceConfig kGrafa3;
extern const SurfaceConfig kGrafa8;
extern const SurfaceConfig kGrafa9;

// f of the flower: a round bump (height 1 at r = pi) in a ring of k petals
// (height up to 2 at r = 3 pi) on a level plane beyond r = 4 pi.
double Flower(double x, double y, int petals);
// The flower's polar angle: arctan(y/x), +pi for x < 0; pi/2 at x = 0, +pi for y < 0.
double FlowerAngle(double x, double y);
double Ripple(double x, double y);  // sin(sqrt((x^2 + y^2)/0.5 + 0.8))
double SurfaceFunction(const SurfaceConfig& config, double x, double y);

// A facet corner: a = 4*row, b = 4*column, c = height.
struct FacetPoint {
  double a, b, c;
};
std::uint8_t FacetColour(const FacetPoint& p0, const FacetPoint& p1, const FacetPoint& p2, const Light& light,
                         ColourRule rule);

struct ScreenPoint {
  std::int16_t x, y;  // may lie beyond the screen: x -17..337
};
// The oblique parallel projection of grid sample (row, column) at `height`.
ScreenPoint ProjectSample(int row, int column, double height);

// The plot of one program. The first pass computes every height and screen
// point once; the second paints the 59x59 cells, two triangles each.
class SurfacePlot {
 public:
  explicit SurfacePlot(const SurfaceConfig& config) : config_(config) {}

  void PlotSurface() {
    ComputeGrid();
    DrawFacets();
  }
  void ComputeGrid();
  void DrawFacets();  // onto the screen, row by row: the viewer watches it grow

  double height(int row, int column) const { return heights_[row][column]; }
  ScreenPoint point(int row, int column) const { return points_[row][column]; }

 private:
  const SurfaceConfig& config_;
  std::array<std::array<double, kGrid>, kGrid> heights_{};
  std::array<std::array<ScreenPoint, kGrid>, kGrid> points_{};
};

}  // namespace grafa
