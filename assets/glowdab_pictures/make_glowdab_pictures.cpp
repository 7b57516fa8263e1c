// Draws STAR.WUX (a bevelled gold star among sparkles) and PEACE.WUX (a
// peace sign of polished tubes) into the directory given. Both use colour 0
// for the background and 128..255 for the shape, shaded by a light from the
// upper left; 1..127 stay free for the shade bobs, which pass behind.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "assets/common/wux_writer.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr double kAspect = 1.2;  // a pixel of this mode is 1.2 times as tall as it is wide
constexpr double kPi = std::numbers::pi;

struct Vec {
  double x, y, z;
};
Vec Normalised(Vec v) {
  const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Light from the upper left and in front (screen y grows downwards).
const Vec kLight = Normalised({-0.9, -1.2, 1.4});

// Colour 128 + 127*level for a level 0..1.
std::uint8_t Shade(double level) {
  const double c = std::clamp(level, 0.0, 1.0);
  return static_cast<std::uint8_t>(128 + std::lround(c * 127));
}

struct Stop {
  double at;
  double r, g, b;  // 0..63
};

// Entries 128..255 follow the colour stops; everything else stays black.
template <std::size_t N>
void MetalPalette(wux::Picture& pic, const std::array<Stop, N>& stops) {
  for (int i = 0; i < 128; ++i) {
    const double t = i / 127.0;
    std::size_t s = 0;
    while (s + 2 < N && t > stops[s + 1].at) ++s;
    const Stop& a = stops[s];
    const Stop& b = stops[s + 1];
    const double f = std::clamp((t - a.at) / (b.at - a.at), 0.0, 1.0);
    const double rgb[3] = {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f};
    for (int c = 0; c < 3; ++c)
      pic.palette[(128 + i) * 3 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(rgb[c]), 0L, 63L));
  }
}

// --- STAR.WUX -------------------------------------------------------------

// A five-pointed star raised to a point in the middle: ten flat facets, each
// between the centre and two neighbouring corners.
void DrawStar(wux::Picture& pic, double cx, double cy, double outer, double height, bool ridge_light) {
  const double inner = outer * 0.382;  // the regular star's ratio
  Vec corner[10];
  for (int i = 0; i < 10; ++i) {
    const double angle = -kPi / 2 + i * kPi / 5;
    const double r = i % 2 ? inner : outer;
    corner[i] = {r * std::cos(angle), r * std::sin(angle), 0};
  }
  double level[10];
  for (int i = 0; i < 10; ++i) {
    const Vec a = corner[i], b = corner[(i + 1) % 10], top = {0, 0, height};
    const Vec u = {a.x - top.x, a.y - top.y, a.z - top.z}, v = {b.x - top.x, b.y - top.y, b.z - top.z};
    Vec n = Normalised({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
    if (n.z < 0) n = {-n.x, -n.y, -n.z};
    const double diffuse = std::max(0.0, Dot(n, kLight));
    level[i] = 0.12 + 0.88 * diffuse * diffuse;
  }
  const int x0 = std::max(0, static_cast<int>(cx - outer - 1)), x1 = std::min(kWidth - 1, static_cast<int>(cx + outer + 1));
  const int y0 = std::max(0, static_cast<int>(cy - outer / kAspect - 1));
  const int y1 = std::min(kHeight - 1, static_cast<int>(cy + outer / kAspect + 1));
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5 - cx, py = (y + 0.5 - cy) * kAspect;
      double angle = std::atan2(py, px) + kPi / 2;  // 0 at the top point
      angle = std::fmod(angle + 4 * kPi, 2 * kPi);
      const int i = static_cast<int>(angle / (kPi / 5)) % 10;
      const Vec a = corner[i], b = corner[(i + 1) % 10];
      // Inside when on the centre's side of the outline edge a-b.
      const double edge = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
      const double centre_side = (b.x - a.x) * (0 - a.y) - (b.y - a.y) * (0 - a.x);
      if (edge * centre_side <= 0) continue;
      double l = level[i];
      // A thin bright ridge down each point catches the light.
      if (ridge_light) {
        const Vec tip = i % 2 ? b : a;
        const double len = std::hypot(tip.x, tip.y);
        const double across = std::fabs(tip.x * py - tip.y * px) / len;
        if (across < 0.8) l = std::max(l, 0.93);
      }
      // The outline is drawn dark so the star stands off the bands.
      const double margin = std::fabs(edge) / std::hypot(b.x - a.x, b.y - a.y);
      if (margin < 1.0) l = 0.0;
      pic.pixels[y * kWidth + x] = Shade(l);
    }
  }
}

wux::Picture StarPicture() {
  wux::Picture pic;
  MetalPalette(pic, std::array<Stop, 5>{{{0.0, 6, 3, 0},
                                         {0.35, 30, 16, 2},
                                         {0.65, 54, 38, 8},
                                         {0.88, 63, 56, 24},
                                         {1.0, 63, 63, 52}}});
  DrawStar(pic, 160, 100, 96, 42, true);
  // Sparkles: small four-pointed glints over the background.
  struct Glint {
    int x, y, size;
  };
  const Glint glints[] = {{22, 18, 5},  {292, 26, 6}, {48, 168, 4},  {276, 178, 5}, {16, 96, 3},
                          {304, 110, 4}, {92, 10, 3}, {236, 8, 3},   {120, 192, 3}, {200, 190, 4},
                          {60, 60, 3},  {262, 70, 3}, {40, 130, 2},  {286, 144, 2}};
  for (const Glint& g : glints) {
    for (int d = -g.size * 2; d <= g.size * 2; ++d) {
      const double fade = 1.0 - std::fabs(d) / (g.size * 2.0 + 1);
      const int dy = static_cast<int>(std::lround(d / kAspect));
      const std::uint8_t c = Shade(0.45 + 0.55 * fade);
      if (g.x + d >= 0 && g.x + d < kWidth) pic.pixels[g.y * kWidth + g.x + d] = c;
      if (g.y + dy >= 0 && g.y + dy < kHeight) pic.pixels[(g.y + dy) * kWidth + g.x] = c;
    }
    pic.pixels[g.y * kWidth + g.x] = Shade(1.0);
  }
  return pic;
}

// --- PEACE.WUX ------------------------------------------------------------

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

// Height of the tubes at p (in square pixels about the centre): a ring and
// three spokes, each a half-cylinder of radius `w`.
double PeaceHeight(double px, double py) {
  constexpr double ring = 84, w = 9.5, leg = ring * 0.7071;
  double d = std::fabs(std::hypot(px, py) - ring);
  d = std::min(d, SegmentDistance(px, py, 0, -ring, 0, ring));
  d = std::min(d, SegmentDistance(px, py, 0, 0, -leg, leg));
  d = std::min(d, SegmentDistance(px, py, 0, 0, leg, leg));
  return d < w ? std::sqrt(w * w - d * d) : -1;
}

wux::Picture PeacePicture() {
  wux::Picture pic;
  MetalPalette(pic, std::array<Stop, 5>{{{0.0, 1, 4, 7},
                                         {0.35, 6, 22, 30},
                                         {0.7, 20, 48, 52},
                                         {0.9, 46, 62, 60},
                                         {1.0, 63, 63, 63}}});
  const double cx = 160, cy = 100;
  const Vec half = Normalised({kLight.x, kLight.y, kLight.z + 1});  // between light and eye
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double px = x + 0.5 - cx, py = (y + 0.5 - cy) * kAspect;
      const double h = PeaceHeight(px, py);
      if (h < 0) continue;
      // Surface normal from the height's slope; at the rim it lies flat.
      const double e = 0.5;
      const double hx0 = std::max(0.0, PeaceHeight(px - e, py)), hx1 = std::max(0.0, PeaceHeight(px + e, py));
      const double hy0 = std::max(0.0, PeaceHeight(px, py - e)), hy1 = std::max(0.0, PeaceHeight(px, py + e));
      const Vec n = Normalised({-(hx1 - hx0) / (2 * e), -(hy1 - hy0) / (2 * e), 1});
      const double diffuse = std::max(0.0, Dot(n, kLight));
      const double specular = std::pow(std::max(0.0, Dot(n, half)), 40);
      pic.pixels[y * kWidth + x] = Shade(0.05 + 0.7 * diffuse + 0.45 * specular);
    }
  }
  return pic;
}

bool Write(const std::string& dir, const char* name, const wux::Picture& pic) {
  std::string error;
  if (!wux::WriteFile(dir + "/" + name, pic, wux::Variant::k03, &error)) {
    std::fprintf(stderr, "make_glowdab_pictures: %s: %s\n", name, error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_glowdab_pictures OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  return Write(dir, "STAR.WUX", StarPicture()) && Write(dir, "PEACE.WUX", PeacePicture()) ? 0 : 1;
}
