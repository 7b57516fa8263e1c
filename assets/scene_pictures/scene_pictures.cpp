#include "assets/scene_pictures/scene_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace scene_pictures {
namespace {

constexpr int kW = 320, kH = 200;
constexpr double kPi = 3.14159265358979323846;

using Palette = std::array<std::uint8_t, 768>;

std::uint8_t Clamp63(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 63L)); }

void SetEntry(Palette& p, int i, double r, double g, double b) {
  p[3 * i] = Clamp63(r);
  p[3 * i + 1] = Clamp63(g);
  p[3 * i + 2] = Clamp63(b);
}

// Entries first..last from colour a to colour b, both ends included.
void Ramp(Palette& p, int first, int last, const double (&a)[3], const double (&b)[3]) {
  for (int i = first; i <= last; ++i) {
    const double t = last == first ? 0.0 : static_cast<double>(i - first) / (last - first);
    SetEntry(p, i, a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t);
  }
}

// Deterministic pseudo-random numbers for stars and ridges.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : s_(seed) {}
  std::uint32_t Next() {
    s_ = s_ * 1664525u + 1013904223u;
    return s_ >> 8;
  }
  double Unit() { return static_cast<double>(Next()) / 16777216.0; }  // 0..1
  double Signed() { return 2.0 * Unit() - 1.0; }                      // -1..1

 private:
  std::uint32_t s_;
};

// A ridge line by midpoint displacement: `width` heights (rows), each level
// of halving displacing the midpoints by `roughness` times the level above.
std::vector<double> Ridge(int width, double base, double amplitude, double roughness, std::uint32_t seed) {
  int n = 1;
  while (n < width) n *= 2;
  std::vector<double> h(static_cast<std::size_t>(n) + 1, base);
  Lcg rng(seed);
  h[0] = base + amplitude * rng.Signed() * 0.5;
  h[static_cast<std::size_t>(n)] = base + amplitude * rng.Signed() * 0.5;
  double a = amplitude;
  for (int step = n; step > 1; step /= 2) {
    for (int i = step / 2; i < n; i += step)
      h[static_cast<std::size_t>(i)] =
          (h[static_cast<std::size_t>(i - step / 2)] + h[static_cast<std::size_t>(i + step / 2)]) / 2 + a * rng.Signed();
    a *= roughness;
  }
  h.resize(static_cast<std::size_t>(width));
  return h;
}

// Grey field palette: the warp sources are never shown with their own.
Palette GreyPalette() {
  Palette p{};
  for (int i = 0; i < 256; ++i) SetEntry(p, i, i / 4.05, i / 4.05, i / 4.05);
  return p;
}

// --- Warp sources --------------------------------------------------------

// A smooth field in -1..1 made of a few crossing waves, so the sum of two
// shifted copies makes travelling, pulsing bands.
double Waves(double x, double y, double scale) {
  const double u = x / scale, v = y / scale;
  const double a = std::sin(u * 1.00 + 0.8 * std::sin(v * 0.53));
  const double b = std::sin(v * 1.37 + u * 0.41 + 1.3);
  const double c = std::sin(std::hypot(x - 170.0, y - 95.0) / (scale * 0.9));
  return (a + b + c) / 3.0;
}

// Values first..last, spread evenly by rank over the field: every value is
// about as common as every other, so the pair sums cover their bands fully.
wux::Picture WarpField(int first, int last, double scale) {
  std::vector<std::pair<double, int>> order;
  order.reserve(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) order.emplace_back(Waves(x, y, scale), y * kW + x);
  std::sort(order.begin(), order.end());
  wux::Picture pic;
  pic.palette = GreyPalette();
  const double levels = last - first + 1;
  for (std::size_t rank = 0; rank < order.size(); ++rank)
    pic.pixels[static_cast<std::size_t>(order[rank].second)] =
        static_cast<std::uint8_t>(first + static_cast<int>(levels * static_cast<double>(rank) / order.size()));
  return pic;
}

}  // namespace

wux::Picture Kep() { return WarpField(102, 146, 13.0); }

wux::Picture Plasma() {
  // The value winds around 0..255: a sum modulo 256 has no seam.
  wux::Picture pic;
  pic.palette = GreyPalette();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double turns = 0.9 * Waves(x, y, 21.0) + 0.35 * std::sin(x / 47.0 - y / 31.0);
      const long v = std::lround(256.0 * turns) & 255;
      pic.pixels[static_cast<std::size_t>(y * kW + x)] = static_cast<std::uint8_t>(v);
    }
  return pic;
}

wux::Picture Kep3() { return WarpField(79, 188, 9.0); }

// --- The dragon scene ----------------------------------------------------

namespace {

constexpr int kSceneW = 640;

// Palette of the dragon scene.
constexpr int kSky = 1, kSkyLast = 63;       // top to horizon
constexpr int kStar = 64, kStarLast = 71;    // dim to bright
constexpr int kMoon = 72, kMoonLast = 87;    // rim to centre
constexpr int kFar = 88, kFarLast = 103;     // far range, lit to shadow
constexpr int kNear = 104, kNearLast = 119;  // near hills, lit to shadow
constexpr int kFire = 128, kFireLast = 255;  // along the dragon, tail to head

Palette DragonPalette() {
  Palette p{};
  Ramp(p, kSky, 36, {1, 1, 8}, {14, 6, 26});
  Ramp(p, 36, kSkyLast, {14, 6, 26}, {42, 20, 30});
  Ramp(p, kStar, kStarLast, {24, 24, 30}, {63, 63, 60});
  Ramp(p, kMoon, kMoonLast, {44, 42, 30}, {63, 62, 50});
  Ramp(p, kFar, kFarLast, {26, 16, 34}, {8, 5, 16});
  Ramp(p, kNear, kNearLast, {10, 14, 16}, {1, 2, 4});
  Ramp(p, kFire, 170, {26, 0, 6}, {52, 6, 2});
  Ramp(p, 170, 215, {52, 6, 2}, {63, 38, 4});
  Ramp(p, 215, kFireLast, {63, 38, 4}, {63, 63, 42});
  return p;
}

// Heighway's dragon: 2^order unit steps; step n turns by the bit above the
// lowest set bit of n.
std::vector<std::array<double, 2>> DragonCurve(int order) {
  const int steps = 1 << order;
  std::vector<std::array<double, 2>> pts;
  pts.reserve(static_cast<std::size_t>(steps) + 1);
  int x = 0, y = 0, dir = 0;
  static constexpr int kDx[4] = {1, 0, -1, 0}, kDy[4] = {0, 1, 0, -1};
  pts.push_back({0, 0});
  for (int n = 1; n <= steps; ++n) {
    x += kDx[dir];
    y += kDy[dir];
    pts.push_back({static_cast<double>(x), static_cast<double>(y)});
    const bool right = ((n & -n) << 1) & n;
    dir = (dir + (right ? 3 : 1)) & 3;
  }
  return pts;
}

// Disc of radius r around (cx, cy) in colour c, clipped to a w x h image.
void Dot(std::vector<std::uint8_t>& px, int w, int h, double cx, double cy, double r, std::uint8_t c) {
  for (int y = static_cast<int>(std::floor(cy - r)); y <= static_cast<int>(std::ceil(cy + r)); ++y)
    for (int x = static_cast<int>(std::floor(cx - r)); x <= static_cast<int>(std::ceil(cx + r)); ++x)
      if (x >= 0 && x < w && y >= 0 && y < h && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
        px[static_cast<std::size_t>(y * w + x)] = c;
}

// A dragon curve of `order` as large as fits the box centred on (cx, cy)
// with half sizes hw, hh, turned to whichever whole degree fits best, and
// coloured from c0 at its tail to c1 at its head.
void DrawDragon(std::vector<std::uint8_t>& px, int order, double cx, double cy, double hw, double hh, int c0, int c1,
                double thickness) {
  const auto curve = DragonCurve(order);
  double best_scale = 0, best_angle = 0;
  for (int degrees = 0; degrees < 180; ++degrees) {
    const double a = degrees * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
    for (const auto& p : curve) {
      const double x = p[0] * ca - p[1] * sa, y = p[0] * sa + p[1] * ca;
      minx = std::min(minx, x);
      maxx = std::max(maxx, x);
      miny = std::min(miny, y);
      maxy = std::max(maxy, y);
    }
    const double scale = std::min(2 * hw / (maxx - minx), 2 * hh / (maxy - miny));
    if (scale > best_scale) {
      best_scale = scale;
      best_angle = a;
    }
  }
  const double ca = std::cos(best_angle), sa = std::sin(best_angle);
  std::vector<std::array<double, 2>> pts;
  double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
  for (const auto& p : curve) {
    const double x = p[0] * ca - p[1] * sa, y = p[0] * sa + p[1] * ca;
    pts.push_back({x, y});
    minx = std::min(minx, x);
    maxx = std::max(maxx, x);
    miny = std::min(miny, y);
    maxy = std::max(maxy, y);
  }
  const double mx = (minx + maxx) / 2, my = (miny + maxy) / 2;
  const std::size_t n = pts.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n - 1);
    const auto c = static_cast<std::uint8_t>(std::lround(c0 + (c1 - c0) * t));
    const double x0 = cx + (pts[i][0] - mx) * best_scale, y0 = cy + (pts[i][1] - my) * best_scale;
    const double x1 = cx + (pts[i + 1][0] - mx) * best_scale, y1 = cy + (pts[i + 1][1] - my) * best_scale;
    const int sub = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, y1 - y0) * 2)));
    for (int k = 0; k <= sub; ++k) {
      const double f = static_cast<double>(k) / sub;
      Dot(px, kSceneW, kH, x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, thickness, c);
    }
  }
}

// Mean of `ridge` over x-r .. x+r: a slope from it shades without streaks.
double Smoothed(const std::vector<double>& ridge, int x, int r) {
  const int n = static_cast<int>(ridge.size());
  double sum = 0;
  for (int i = x - r; i <= x + r; ++i) sum += ridge[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
  return sum / (2 * r + 1);
}

// Fills everything at or below the ridge with a range of entries: lighter on
// slopes facing the light (from the right), darker further down.
void Range(std::vector<std::uint8_t>& px, int w, int h, const std::vector<double>& ridge, int first, int last,
           double fall) {
  for (int x = 0; x < w; ++x) {
    const double slope = Smoothed(ridge, x + 3, 3) - Smoothed(ridge, x - 3, 3);  // > 0: facing left, in shadow
    for (int y = 0; y < h; ++y) {
      const double top = ridge[static_cast<std::size_t>(x)];
      if (y < top) continue;
      const double shade = 2.0 + 0.5 * slope + (y - top) / fall + (((x ^ y) & 1) ? 0.3 : -0.3);
      px[static_cast<std::size_t>(y * w + x)] =
          static_cast<std::uint8_t>(first + std::clamp(static_cast<int>(std::lround(shade)), 0, last - first));
    }
  }
}

std::vector<std::uint8_t> DragonScene() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kSceneW) * kH);
  constexpr int kHorizon = 150;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      const double t = std::min(1.0, static_cast<double>(y) / kHorizon);
      // A little ordered dither keeps the gradient from banding.
      const double d = ((x ^ y) & 1) ? 0.25 : -0.25;
      px[static_cast<std::size_t>(y * kSceneW + x)] =
          static_cast<std::uint8_t>(std::clamp(std::lround(kSky + t * (kSkyLast - kSky) + d), 1L, 63L));
    }
  Lcg rng(0x5A4Bu);
  for (int i = 0; i < 420; ++i) {
    const int x = static_cast<int>(rng.Unit() * kSceneW), y = static_cast<int>(rng.Unit() * rng.Unit() * 130);
    const int c = kStar + static_cast<int>(rng.Unit() * rng.Unit() * (kStarLast - kStar + 1));
    px[static_cast<std::size_t>(y * kSceneW + x)] = static_cast<std::uint8_t>(c);
  }
  // The moon, shaded from the rim, over the right half.
  constexpr double kMoonX = 560, kMoonY = 40, kMoonR = 19;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kSceneW; ++x) {
      const double r = std::hypot(x - kMoonX, y - kMoonY);
      if (r <= kMoonR) {
        const double t = std::sqrt(1.0 - (r / kMoonR) * (r / kMoonR));
        px[static_cast<std::size_t>(y * kSceneW + x)] =
            static_cast<std::uint8_t>(kMoon + std::lround(t * (kMoonLast - kMoon)));
      }
    }
  Range(px, kSceneW, kH, Ridge(kSceneW, 140, 36, 0.52, 0xFA2u), kFar, kFarLast, 5.0);
  Range(px, kSceneW, kH, Ridge(kSceneW, 178, 18, 0.48, 0x0E4u), kNear, kNearLast, 2.5);
  DrawDragon(px, 8, 92, 46, 46, 28, 150, 205, 0.5);  // a young one, far off
  DrawDragon(px, 12, 326, 88, 200, 84, kFire, kFireLast, 0.75);
  return px;
}

wux::Picture DragonHalf(int half) {
  static const std::vector<std::uint8_t> scene = DragonScene();
  wux::Picture pic;
  pic.palette = DragonPalette();
  for (int y = 0; y < kH; ++y)
    std::copy_n(scene.begin() + y * kSceneW + half * kW, kW, pic.pixels.begin() + y * kW);
  return pic;
}

// --- The T1/T2 pair ---------------------------------------------------------

// T1 uses entries 1..127 (literal bytes in WUX04), T2 entries 128..255 and 0.
constexpr int kDusk = 1, kDuskLast = 48;         // sky, top to horizon
constexpr int kSun = 49, kSunLast = 60;          // rim to centre
constexpr int kPeak = 61, kPeakLast = 72;        // mountains, lit to shadow
constexpr int kWater = 73, kWaterLast = 112;     // sky and sun in the lake
constexpr int kWaterPeak = 113, kWaterPeakLast = 124;  // mountains in the lake
constexpr int kShore = 125;
constexpr int kDeep = 128, kDeepLast = 255;      // cyclic escape-time colours

Palette RollPalette() {
  Palette p{};
  Ramp(p, kDusk, 16, {4, 2, 16}, {20, 8, 32});
  Ramp(p, 16, 34, {20, 8, 32}, {52, 18, 28});
  Ramp(p, 34, kDuskLast, {52, 18, 28}, {63, 40, 14});
  Ramp(p, kSun, kSunLast, {63, 46, 14}, {63, 63, 46});
  Ramp(p, kPeak, kPeakLast, {30, 14, 30}, {8, 4, 12});
  for (int i = kWater; i <= kWaterLast; ++i) {
    const int src = kDusk + (i - kWater) * (kSunLast - kDusk) / (kWaterLast - kWater);
    SetEntry(p, i, p[3 * src] * 0.62, p[3 * src + 1] * 0.62, p[3 * src + 2] * 0.7 + 2);
  }
  for (int i = kWaterPeak; i <= kWaterPeakLast; ++i) {
    const int src = kPeak + i - kWaterPeak;
    SetEntry(p, i, p[3 * src] * 0.55, p[3 * src + 1] * 0.55, p[3 * src + 2] * 0.6 + 2);
  }
  SetEntry(p, kShore, 3, 2, 6);
  const double stops[5][3] = {{2, 4, 20}, {6, 30, 50}, {60, 60, 56}, {60, 40, 6}, {40, 6, 12}};
  const int n = kDeepLast - kDeep + 1;
  for (int i = 0; i < n; ++i) {
    const double f = 5.0 * i / n;
    const int a = static_cast<int>(f), b = (a + 1) % 5;
    const double t = f - a;
    SetEntry(p, kDeep + i, stops[a][0] + (stops[b][0] - stops[a][0]) * t, stops[a][1] + (stops[b][1] - stops[a][1]) * t,
             stops[a][2] + (stops[b][2] - stops[a][2]) * t);
  }
  return p;
}

}  // namespace

wux::Picture DragonLeft() { return DragonHalf(0); }
wux::Picture DragonRight() { return DragonHalf(1); }

wux::Picture LakeAtDusk() {
  wux::Picture pic;
  pic.palette = RollPalette();
  constexpr int kWaterline = 124;
  constexpr double kSunX = 212, kSunY = 78, kSunR = 17;
  // The land above the waterline: sky, sun, then the range in front.
  std::vector<std::uint8_t> land(static_cast<std::size_t>(kW) * kWaterline);
  for (int y = 0; y < kWaterline; ++y)
    for (int x = 0; x < kW; ++x) {
      int c;
      const double r = std::hypot(x - kSunX, y - kSunY);
      if (r <= kSunR) {
        c = kSun + static_cast<int>(std::lround((1.0 - r / kSunR) * (kSunLast - kSun)));
      } else {
        const double glow = std::max(0.0, 1.0 - r / 110.0) * 7;
        const double d = ((x ^ y) & 1) ? 0.25 : -0.25;
        c = static_cast<int>(std::clamp(std::lround(kDusk + (kDuskLast - kDusk) * y / (kWaterline - 1.0) + glow + d),
                                        static_cast<long>(kDusk), static_cast<long>(kDuskLast)));
      }
      land[static_cast<std::size_t>(y * kW + x)] = static_cast<std::uint8_t>(c);
    }
  Range(land, kW, kWaterline, Ridge(kW, 104, 26, 0.5, 0x71u), kPeak, kPeakLast, 3.0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t c;
      if (y < kWaterline) {
        c = land[static_cast<std::size_t>(y * kW + x)];
      } else if (y == kWaterline) {
        c = kShore;
      } else {
        // The reflection, broken by ripples that grow towards the viewer.
        const double depth = (y - kWaterline) / 76.0;
        const double wobble = (0.6 + 3.0 * depth) * std::sin(y * 0.9 + std::sin(x * 0.07) * 2.0);
        const int sx = std::clamp(static_cast<int>(std::lround(x + wobble)), 0, kW - 1);
        const int sy = std::clamp(2 * kWaterline - y + static_cast<int>(std::lround(wobble * 0.5)), 0, kWaterline - 1);
        const int src = land[static_cast<std::size_t>(sy * kW + sx)];
        if (src >= kPeak)
          c = static_cast<std::uint8_t>(kWaterPeak + src - kPeak);
        else
          c = static_cast<std::uint8_t>(kWater + (src - kDusk) * (kWaterLast - kWater) / (kSunLast - kDusk));
      }
      pic.pixels[static_cast<std::size_t>(y * kW + x)] = c;
    }
  return pic;
}

wux::Picture Seahorses() {
  wux::Picture pic;
  pic.palette = RollPalette();  // T2 is shown in T1's palette
  constexpr double kCx = -0.7436, kCy = 0.1318, kSpan = 0.024;  // the seahorse valley
  constexpr int kMaxIter = 600;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double cr = kCx + (x - kW / 2.0) * kSpan / kW;
      const double ci = kCy + (y - kH / 2.0) * kSpan / kW;
      double zr = 0, zi = 0;
      int i = 0;
      for (; i < kMaxIter && zr * zr + zi * zi < 256.0; ++i) {
        const double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
      }
      std::uint8_t c = 0;  // inside: black
      if (i < kMaxIter) {
        // Smooth escape count, cycled through the 128 colours.
        const double mu = i + 1 - std::log2(std::log2(std::sqrt(zr * zr + zi * zi)));
        c = static_cast<std::uint8_t>(kDeep + std::max(0L, std::lround(std::floor(mu * 2.2))) % (kDeepLast - kDeep + 1));
      }
      pic.pixels[static_cast<std::size_t>(y * kW + x)] = c;
    }
  return pic;
}

const std::vector<File>& Files() {
  static const std::vector<File> files = {
      {"KEP.WUX", wux::Variant::k03, Kep},
      {"PLASMA.WUX", wux::Variant::k03, Plasma},
      {"KEP3.WUX", wux::Variant::k03, Kep3},
      {"SARKANY1.WUX", wux::Variant::k03, DragonLeft},
      {"SARKANY2.WUX", wux::Variant::k04, DragonRight},
      {"T1.WUX", wux::Variant::k04, LakeAtDusk},
      {"T2.WUX", wux::Variant::k04, Seahorses},
  };
  return files;
}

}  // namespace scene_pictures
