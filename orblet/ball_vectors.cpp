/*
 * Draws a cloud of 3D points as ball sprites, each built from concentric filled circles, painted
 * back to front after a depth sort each frame and turned a few degrees between frames. A
 * BallConfig picks the point shape, turn angles, sort, projection, ball look and the band of the
 * frame that is redrawn. BallScene's constructor builds the points and sprite, Run fades the
 * palette in and loops draw, turn and delay until Esc, and RunBallProgram wraps this between
 * opening and closing graphics with a fade out.
 */
#include "orblet/ball_vectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/picture.h"
#include "graphics/pixels.h"
#include "dos/clock.h"
#include "dos/keyboard.h"
#include "dos/program.h"
#include "dos/random.h"

namespace orblet {

// The two bands start one byte before a row (the last pixel of rows 15 and
// 42) and end one byte short of the last row's end (rows 180 and 157).
const BallConfig kOrblet1 = {.name = "Orblet1",
                             .shape = Shape::kCubeDiagonals,
                             .points = 25,
                             .gamma = 7,
                             .beta = -4,
                             .alpha = -4,
                             .sort = DepthSort::kQuick,
                             .projection = Projection::kWide,
                             .circles = 12,
                             .first_colour = 64,
                             .radius = 12,
                             .background = true,
                             .ramp_from = {0, 28, 28},
                             .ramp_to = {0, 63, 63},
                             .band_offset = 5119,
                             .band_words = 13200};
// Selection sort makes 377 comparisons a frame for 27 points; the ball's 12 colours, 64..75, lie
// inside the yellow ramp on 64..76.
const BallConfig kOrblet2 = {.name = "Orblet2",
                             .shape = Shape::kLattice,
                             .points = 27,
                             .gamma = 6,
                             .beta = -4,
                             .alpha = -4,
                             .sort = DepthSort::kSelection,
                             .projection = Projection::kRound,
                             .circles = 12,
                             .first_colour = 64,
                             .radius = 12,
                             .background = true,
                             .ramp_from = {28, 28, 0},
                             .ramp_to = {63, 63, 0},
                             .band_offset = 13759,
                             .band_words = 9200};
// Without a background the ramp goes on entries 35..53, which holds the ball's eight colours
// 41..48; the band is the whole 64000-byte frame.
const BallConfig kOrblet3 = {.name = "Orblet3",
                             .shape = Shape::kDisc,
                             .points = 100,
                             .gamma = 3,
                             .beta = -2,
                             .alpha = -2,
                             .sort = DepthSort::kQuick,
                             .projection = Projection::kPulse,
                             .circles = 8,
                             .first_colour = 41,
                             .radius = 7,
                             .background = false,
                             .ramp_from = {0, 0, 0},
                             .ramp_to = {50, 63, 33},
                             .band_offset = 0,
                             .band_words = 16000};

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// About one clock of the profile's CPU: a pixel call is some 40 clocks.
constexpr std::int64_t kClocksPerPixelCall = 40;

}  // namespace

// Entries start at 1, leaving entry 0 at zero: the cube gives 8 corners times 3 distances = 24
// points plus the centre as 25, the lattice 27, the disc 100, matching each config's point count.
PointTable StartPoints(const BallConfig& config) {
  PointTable t{};
  int k = 1;
  switch (config.shape) {
    case Shape::kCubeDiagonals:  // the eight half-diagonals of a cube, and the centre
      for (double sx : {-1.0, 1.0})
        for (double sy : {-1.0, 1.0})
          for (double sz : {-1.0, 1.0})
            for (double d : {36.0, 24.0, 12.0}) t[k++] = {sx * d, sy * d, sz * d};
      t[k] = {0, 0, 0};
      break;
    case Shape::kLattice:  // a 3x3x3 lattice
      for (double y : {-25.0, 0.0, 25.0})
        for (double z : {25.0, 0.0, -25.0})
          for (double x : {-25.0, 0.0, 25.0}) t[k++] = {x, y, z};
      break;
    case Shape::kDisc:  // ten spokes 36 degrees apart, ten balls on each
      for (int i = 1; i <= 10; ++i)
        for (int j = 1; j <= 10; ++j) {
          const double a = 36 * i * std::numbers::pi / 180;
          // Spoke i lies at 36i degrees and its j-th ball at radius 9j, from 9 to 90, all in z =
          // 0.
          t[(i - 1) * 10 + j] = {9.0 * j * std::cos(a), 9.0 * j * std::sin(a), 0};
        }
      break;
  }
  return t;
}

// Sorts order[lo..hi] so the referenced points run from largest z to smallest, the farthest from
// the eye first, for back-to-front drawing.
void QuickSort(DepthOrder& order, int lo, int hi, const PointTable& points) {
  const auto z = [&](int entry) { return points[order[entry]].z; };
  // The pivot is the z of the entry at lo plus dos::Random of the range's length.
  const double pivot = z(lo + static_cast<int>(dos::Random(static_cast<std::uint32_t>(hi - lo + 1))));
  int i = lo, j = hi;
  // Both scans stop on a value equal to the pivot, so neither runs past the range; when the loop
  // ends j < i, entries lo..j hold z at least the pivot and i..hi at most.
  while (i <= j) {
    while (z(i) > pivot) ++i;
    while (z(j) < pivot) --j;
    if (i <= j) {
      std::swap(order[i], order[j]);
      ++i;
      --j;
    }
  }
  // The smaller part first keeps the recursion shallow.
  if (j - lo < hi - i) {
    if (lo < j) QuickSort(order, lo, j, points);
    if (i < hi) QuickSort(order, i, hi, points);
  } else {
    if (i < hi) QuickSort(order, i, hi, points);
    if (lo < j) QuickSort(order, lo, j, points);
  }
}

// Each pass moves the largest remaining z to position i; with strict > the first of equal depths
// wins. For 27 points that is 27 + 26 + .. + 2 = 377 comparisons.
void SelectionSort(DepthOrder& order, int count, const PointTable& points) {
  for (int i = 1; i <= count - 1; ++i) {
    int m = i;
    double key = points[order[i]].z;
    for (int j = i; j <= count; ++j) {
      if (points[order[j]].z > key) {
        key = points[order[j]].z;
        m = j;
      }
    }
    std::swap(order[i], order[m]);
  }
}

// Ranges 0.1..0.9; with the phase stepping 0.3 a frame, one pulse lasts 4 pi / 0.3, about 42
// frames.
double PulseScale(double t) { return 0.5 + 0.4 * std::sin(t / 2); }

ScreenPos Project(const BallConfig& config, const vector::Vertex3& p, double scale) {
  const double depth = p.z + 180;  // distance from the eye, which looks along +z
  double x = 0, y = 0;
  switch (config.projection) {
    case Projection::kWide:
      // Rounds the model x, scales by 190 / depth and truncates: (36, 36, 36) gives depth 216 and
      // x = trunc(36 * 190 / 216 + 159) = 190.
      x = std::trunc(std::round(p.x) * 190 / depth + 159);
      y = std::trunc(std::round(p.y) * 190 / depth + 99);
      break;
    case Projection::kRound:
      x = std::round(p.x * 179 / depth) + 159;
      y = std::round(p.y * 179 / depth) + 100;
      break;
    case Projection::kPulse:
      // The clamp keeps every ball of radius 7 inside the frame.
      x = std::clamp(std::trunc(std::round(p.x) * 179 / depth * scale + 159), 10.0, 310.0);
      y = std::clamp(std::trunc(std::round(p.y) * 179 / depth * scale + 101), 10.0, 190.0);
      break;
  }
  return {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
}

// Zero bytes are skipped and show what lies under them; writes are checked against the frame's
// byte range only.
void PutSprite(graphics::FrameBuffer& frame, int x, int y, const std::uint8_t* sprite) {
  const int w = graphics::SpriteWidth(sprite), h = graphics::SpriteHeight(sprite);
  const std::uint8_t* src = graphics::SpritePixels(sprite);
  int offset = y * graphics::kScreenWidth + x;
  int written = 0;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c, ++offset) {
      const std::uint8_t b = *src++;
      if (b == 0) continue;
      if (offset >= 0 && offset < graphics::kFrameBytes) frame.pixels[offset] = b;
      ++written;
    }
    // Steps from the end of one sprite row to its first column on the next screen row.
    offset += graphics::kScreenWidth - w;
  }
  // A load, test and branch per sprite byte; a store per byte written.
  dos::Charge(dos::Work::kPixelCall, 5 * w * h + 2 * written, kClocksPerPixelCall);
}

// The palette belongs to the caller and is filled through this reference; the background frame is
// taken only when the config asks for it.
BallScene::BallScene(const BallConfig& config, graphics::Palette& working)
    : config_(config), working_(working), points_(StartPoints(config)) {
  if (config.background) background_.emplace();
  SetUp();
}

void BallScene::SetUp() {
  graphics::BlackPalette();
  if (!config_.background) {
    graphics::ClearPalette(working_);
    graphics::PaletteRamp(working_, 35, 53, config_.ramp_from.r, config_.ramp_from.g, config_.ramp_from.b,
                          config_.ramp_to.r, config_.ramp_to.g, config_.ramp_to.b);
  }
  // The ball: concentric filled circles on the blank screen, each smaller one
  // over the middle of the last, rim C, centre C + K - 1; then grabbed.
  const int r = config_.radius;
  // Circle i has radius r - i and colour C + i: for Orblet1, radii 12 down to 1 in colours 64..75.
  for (int i = 0; i < config_.circles; ++i) {
    const auto colour = static_cast<std::uint8_t>(config_.first_colour + i);
    graphics::SetColor(colour);
    graphics::SetFillStyle(1, colour);
    graphics::FillEllipse(r, r, r - i, r - i);
  }
  // The sprite is grabbed from the top-left corner, where the circles were drawn around (r, r).
  graphics::GrabSprite(0, 0, static_cast<std::uint16_t>(2 * r), static_cast<std::uint16_t>(2 * r), ball_.data());
  if (config_.background) {
    // The picture replaces the circles on the screen and fills the palette; it is kept as the
    // background, and the ramp goes on after the read so entries 64..76 take the ramp's colours.
    graphics::ReadPicture(working_, "STONEMAN.WUX");
    graphics::Copy32(graphics::Screen().pixels, (*background_)->pixels, graphics::kFrameBytes / 4);
    graphics::PaletteRamp(working_, 64, 76, config_.ramp_from.r, config_.ramp_from.g, config_.ramp_from.b,
                          config_.ramp_to.r, config_.ramp_to.g, config_.ramp_to.b);
  } else {
    graphics::ClearDevice();
  }
  // Angles come in whole degrees a frame, e.g. -4, -4 and 7 for Orblet1.
  rotation_ = vector::BuildRotation(config_.alpha * kDegree, config_.beta * kDegree, config_.gamma * kDegree);
  phase_ = 0;
}

void BallScene::DrawFrame() {
  const int n = config_.points;
  // The order restarts at 1..n each frame, so the sort always begins from index order.
  for (int k = 1; k <= n; ++k) order_[k] = static_cast<std::uint8_t>(k);
  if (config_.sort == DepthSort::kQuick) {
    QuickSort(order_, 1, n, points_);
  } else {
    SelectionSort(order_, n, points_);
  }
  double scale = 1;
  if (config_.projection == Projection::kPulse) {
    phase_ += 0.3;
    scale = PulseScale(phase_);
  }
  for (int k = 1; k <= n; ++k) positions_[k] = Project(config_, points_[k], scale);
  // The projections and their share of the sort's comparisons.
  dos::Charge(dos::Work::kVertexMath, n);

  // Only the band is refreshed in the work frame and on the screen; the rest of both is left as it
  // was.
  std::uint8_t* work = work_->pixels + config_.band_offset;
  if (background_) {
    graphics::Copy32((*background_)->pixels + config_.band_offset, work, config_.band_words);
  } else {
    graphics::Fill32(work, config_.band_words, 0);
  }
  for (int k = 1; k <= n; ++k) {
    const ScreenPos p = positions_[order_[k]];
    PutSprite(*work_, p.x - config_.radius, p.y - config_.radius, ball_.data());
  }
  graphics::Copy32(work, graphics::Screen().pixels + config_.band_offset, config_.band_words);
}

void BallScene::Turn() { vector::RotateVertices(points_.data(), config_.points, rotation_); }

void BallScene::Run() {
  if (config_.background) {
    graphics::FadeIn(working_, 1, 10);
  } else {
    graphics::WritePalette(working_);
  }
  // The first frame shows the object unturned; Esc is read only after a
  // frame has been drawn and turned.
  do {
    DrawFrame();
    Turn();
    dos::Delay(10);
  } while (!dos::EscPressed());
}

// The palette lives here so the fade out after the scene can use what the scene put in it.
int RunBallProgram(const BallConfig& config) {
  graphics::OpenGraphics();
  graphics::Palette working{};
  dos::PlayScene<BallScene>(config.name, config, working);  // the frames are back before the fade
  graphics::FadeOut(working, 1, 10);
  graphics::CloseGraph();
  return 0;
}

}  // namespace orblet

// One entry point per configured program, each returning 0.
int RunOrblet1() { return orblet::RunBallProgram(orblet::kOrblet1); }
int RunOrblet2() { return orblet::RunBallProgram(orblet::kOrblet2); }
int RunOrblet3() { return orblet::RunBallProgram(orblet::kOrblet3); }
