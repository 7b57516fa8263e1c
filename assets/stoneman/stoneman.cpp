#include "assets/stoneman/stoneman.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace stoneman {
namespace {

// Palette bands (entries 64..76 stay black: they are the balls').
constexpr int kSkyFirst = 1, kSkyCount = 40;       // zenith .. horizon glow
constexpr int kStarFirst = 41, kStarCount = 4;     // faint .. bright
constexpr int kFarFirst = 45, kFarCount = 6;       // hazy far ridge
constexpr int kMoonFirst = 57, kMoonCount = 6;     // moon shading
constexpr int kStoneFirst = 80, kStoneCount = 64;  // shaded stone, dark .. lit
constexpr int kGroundFirst = 144, kGroundCount = 32;

constexpr int kW = 320, kH = 200;

// 4x4 ordered dither threshold, 0..15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

double Threshold(int x, int y) { return (kBayer[y & 3][x & 3] + 0.5) / 16.0; }

// Picks one of `count` entries from `first` for a level 0..1, dithered.
std::uint8_t Level(int first, int count, double level, int x, int y) {
  const double v = std::clamp(level, 0.0, 1.0) * (count - 1);
  int i = static_cast<int>(v);
  if (v - i > Threshold(x, y)) ++i;
  return static_cast<std::uint8_t>(first + std::min(i, count - 1));
}

std::uint32_t Hash(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x27d4eb2dU ^ static_cast<std::uint32_t>(y) * 0x165667b1U ^ seed;
  h ^= h >> 15;
  h *= 0x2c1b3c6dU;
  h ^= h >> 12;
  h *= 0x297a2d39U;
  h ^= h >> 15;
  return h;
}

double Hash01(int x, int y, std::uint32_t seed) { return (Hash(x, y, seed) & 0xFFFFFF) / double(0x1000000); }

// Smooth value noise, 0..1, features about `scale` pixels wide.
double Noise(double x, double y, double scale, std::uint32_t seed) {
  x /= scale, y /= scale;
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
  const double c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

double Fbm(double x, double y, std::uint32_t seed) {
  return 0.5 * Noise(x, y, 9, seed) + 0.3 * Noise(x, y, 4, seed + 1) + 0.2 * Noise(x, y, 2, seed + 2);
}

void Ramp(wux::Picture& p, int first, int count, const int from[3], const int to[3]) {
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c)
      p.palette[(first + i) * 3 + c] =
          static_cast<std::uint8_t>(from[c] + (to[c] - from[c]) * i / std::max(1, count - 1));
}

double FarRidge(int x) {
  return 122 + 9 * std::sin(x * 0.021 + 1.0) + 5 * std::sin(x * 0.057 + 2.0) + 2 * std::sin(x * 0.13);
}
double GroundLine(int x) { return 146 + 4 * std::sin(x * 0.015 + 4.0) + 2 * std::sin(x * 0.049 + 1.0); }

// One stone: a superellipse (power 2 round, 4 and more blocky), lit from the
// upper left and a little from the front, with a rough surface.
struct Stone {
  double cx, cy, rx, ry, power;
  std::uint32_t seed;
};

void DrawStone(wux::Picture& p, const Stone& s) {
  const double lx = -0.55, ly = -0.55, lz = 0.63;  // light direction, unit length
  for (int y = static_cast<int>(s.cy - s.ry - 3); y <= static_cast<int>(s.cy + s.ry + 3); ++y) {
    for (int x = static_cast<int>(s.cx - s.rx - 3); x <= static_cast<int>(s.cx + s.rx + 3); ++x) {
      if (x < 0 || x >= kW || y < 0 || y >= kH) continue;
      const double u = (x + 0.5 - s.cx) / s.rx, v = (y + 0.5 - s.cy) / s.ry;
      const double q = std::pow(std::abs(u), s.power) + std::pow(std::abs(v), s.power);
      // A ragged outline: the edge moves in and out with the angle.
      const double edge = 1 + 0.10 * (Noise(std::atan2(v, u) * 8 + 20, 0, 1.3, s.seed) - 0.5);
      if (q > edge) continue;
      const double nx = std::copysign(std::pow(std::abs(u), s.power - 1), u);
      const double ny = std::copysign(std::pow(std::abs(v), s.power - 1), v);
      const double nz = std::pow(std::max(0.0, 1 - q / edge), 1 / s.power) + 0.15;
      const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
      const double lit = std::max(0.0, (nx * lx + ny * ly + nz * lz) / len);
      const double rough = 0.72 + 0.5 * Fbm(x, y, s.seed + 7);
      const double crack = Noise(x, y * 3, 5, s.seed + 11) < 0.12 ? 0.55 : 1.0;
      p.pixels[y * kW + x] = Level(kStoneFirst, kStoneCount, (0.08 + 0.7 * lit) * rough * crack, x, y);
    }
  }
}

// A shadow on the ground to the lower right of a figure.
void DrawShadow(wux::Picture& p, double cx, double cy, double rx, double ry) {
  for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry); ++y) {
    for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
      if (x < 0 || x >= kW || y < 0 || y >= kH) continue;
      const double u = (x - cx) / rx, v = (y - cy) / ry;
      std::uint8_t& px = p.pixels[y * kW + x];
      if (u * u + v * v > 1 || px < kGroundFirst || px >= kGroundFirst + kGroundCount) continue;
      px = static_cast<std::uint8_t>(std::max(kGroundFirst, px - 9));
    }
  }
}

// A stacked-stone figure standing on (x, ground), `h` pixels tall.
void DrawFigure(wux::Picture& p, double x, double ground, double h, std::uint32_t seed) {
  const double k = h / 120.0;
  DrawShadow(p, x + 34 * k, ground + 2 * k, 40 * k, 5 * k);
  const Stone stones[] = {
      {x - 13 * k, ground - 14 * k, 8 * k, 15 * k, 3, seed + 1},  // left leg
      {x + 13 * k, ground - 14 * k, 8 * k, 15 * k, 3, seed + 2},  // right leg
      {x, ground - 35 * k, 25 * k, 8 * k, 4, seed + 3},           // hips
      {x, ground - 55 * k, 13 * k, 13 * k, 2.5, seed + 4},        // body
      {x, ground - 73 * k, 11 * k, 7 * k, 3, seed + 5},           // chest
      {x, ground - 86 * k, 40 * k, 6.5 * k, 5, seed + 6},         // arms
      {x, ground - 99 * k, 9 * k, 7 * k, 2.5, seed + 7},          // neck
      {x + 1 * k, ground - 112 * k, 10 * k, 9 * k, 2, seed + 8},  // head
  };
  for (const Stone& s : stones) DrawStone(p, s);
}

}  // namespace

wux::Picture Stoneman() {
  wux::Picture p;
  const int sky_top[3] = {3, 4, 18}, sky_bottom[3] = {54, 32, 26};
  const int star_dim[3] = {30, 30, 38}, star_bright[3] = {63, 62, 56};
  const int far_dark[3] = {16, 12, 24}, far_light[3] = {30, 20, 30};
  const int moon_dark[3] = {40, 38, 30}, moon_light[3] = {63, 61, 50};
  const int stone_dark[3] = {4, 4, 5}, stone_light[3] = {60, 54, 48};
  const int ground_dark[3] = {3, 5, 3}, ground_light[3] = {30, 27, 14};
  Ramp(p, kSkyFirst, kSkyCount, sky_top, sky_bottom);
  Ramp(p, kStarFirst, kStarCount, star_dim, star_bright);
  Ramp(p, kFarFirst, kFarCount, far_dark, far_light);
  Ramp(p, kMoonFirst, kMoonCount, moon_dark, moon_light);
  Ramp(p, kStoneFirst, kStoneCount, stone_dark, stone_light);
  Ramp(p, kGroundFirst, kGroundCount, ground_dark, ground_light);

  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      std::uint8_t& px = p.pixels[y * kW + x];
      const double far = FarRidge(x), ground = GroundLine(x);
      if (y >= ground) {
        // Darker near the ridge, lighter and rougher towards the viewer.
        const double t = (y - ground) / (kH - ground);
        const double grass = Fbm(x * 0.7, y * 2.2, 31) - 0.5;
        px = Level(kGroundFirst, kGroundCount, 0.25 + 0.45 * t + 0.45 * grass, x, y);
      } else if (y >= far) {
        const double haze = (y - far) / std::max(1.0, ground - far);
        px = Level(kFarFirst, kFarCount, 0.8 - 0.6 * haze + 0.2 * (Noise(x, y, 6, 5) - 0.5), x, y);
      } else {
        const double t = std::pow(y / far, 1.6);
        px = Level(kSkyFirst, kSkyCount, t, x, y);
        if (y < 90 && Hash01(x, y, 77) < 0.004 * (1 - y / 90.0))
          px = static_cast<std::uint8_t>(kStarFirst + Hash(x, y, 78) % kStarCount);
      }
    }
  }

  // A moon, high on the right, with its shadowed side to the right.
  const double mx = 284, my = 30, mr = 10;
  for (int y = 18; y <= 42; ++y) {
    for (int x = 272; x <= 296; ++x) {
      const double u = (x + 0.5 - mx) / mr, v = (y + 0.5 - my) / mr;
      if (u * u + v * v > 1) continue;
      const double lit = 0.7 - 0.5 * u + 0.25 * (Noise(x, y, 3, 41) - 0.5);
      p.pixels[y * kW + x] = Level(kMoonFirst, kMoonCount, lit, x, y);
    }
  }

  // Boulders on the ground, then the two figures: a far small one, a near tall one.
  const Stone boulders[] = {
      {150, 158, 10, 5, 2.5, 101}, {200, 162, 6, 4, 2, 102}, {115, 171, 14, 7, 2.8, 103}, {250, 178, 16, 8, 3, 104},
      {178, 190, 22, 9, 2.5, 105}, {95, 192, 9, 6, 2, 106},  {225, 152, 5, 3, 2, 107},
  };
  for (const Stone& b : boulders) {
    DrawShadow(p, b.cx + b.rx * 0.8, b.cy + b.ry * 0.7, b.rx * 1.1, b.ry * 0.6);
    DrawStone(p, b);
  }
  DrawFigure(p, 280, 168, 80, 200);
  DrawFigure(p, 42, 190, 128, 300);
  return p;
}

}  // namespace stoneman
