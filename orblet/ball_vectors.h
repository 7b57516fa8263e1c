// The ball-vector engine of ORBLET1, ORBLET2 and ORBLET3: a rigid object of
// identical pre-drawn ball sprites, depth-sorted and painted back to front
// into an off-screen frame every frame, then turned by a constant rotation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "graphics/types.h"
#include "dos/heap.h"
#include "vector/geometry.h"

namespace orblet {

constexpr int kMaxPoints = 100;

enum class Shape : std::uint8_t {
  kCubeDiagonals,  // ORBLET1: 3 balls on each half-diagonal of a cube, and the centre
  kLattice,        // ORBLET2: 3x3x3
  kDisc,           // ORBLET3: 10 spokes of 10 balls in the plane z = 0
};
enum class DepthSort : std::uint8_t { kQuick, kSelection };
enum class Projection : std::uint8_t {
  kWide,   // ORBLET1: integer x, y; scale 190 about (159, 99), truncated
  kRound,  // ORBLET2: scale 179 about (159, 100), rounded
  kPulse,  // ORBLET3: integer x, y; scale 179*s about (159, 101), clamped
};

struct Rgb {
  std::uint8_t r, g, b;  // 0..63 each
};

// What differs between the three programs.
struct BallConfig {
  const char* name;
  Shape shape;
  int points;                 // N: 25, 27 or 100
  double gamma, beta, alpha;  // turn per frame about x, y, z; degrees
  DepthSort sort;
  Projection projection;
  int circles;                // K: filled circles of the ball
  std::uint8_t first_colour;  // C: rim colour; the centre is C + K - 1
  int radius;                 // R: the ball is (2R + 1) pixels square
  bool background;            // STONEMAN.WUX behind the balls, ramp 64..76, fade in
  Rgb ramp_from, ramp_to;     // entries 64..76 (with a background) or 35..53 (without)
  std::uint16_t band_offset;  // first byte restored and shown each frame
  std::uint16_t band_words;   // 32-bit words restored and shown
};

extern const BallConfig kOrblet1;
extern const BallConfig kOrblet2;
extern const BallConfig kOrblet3;

// Point tables, indexed 1..N; entry 0 is the centre (0, 0, 0), never turned.
using PointTable = std::array<vector::Vertex3, kMaxPoints + 1>;
PointTable StartPoints(const BallConfig& config);

// Depth order: entries 1..N name points; sorted so that z never increases
// from entry 1 (the farthest) to entry N.
using DepthOrder = std::array<std::uint8_t, kMaxPoints + 1>;
void QuickSort(DepthOrder& order, int lo, int hi, const PointTable& points);  // random pivot
void SelectionSort(DepthOrder& order, int count, const PointTable& points);

struct ScreenPos {
  std::int16_t x, y;  // where the centre of the ball goes
};
// ORBLET3's scale for phase t: 0.5 + 0.4 sin(t/2), 0.1..0.9.
double PulseScale(double t);
// `scale` is ORBLET3's s and is ignored by the other two.
ScreenPos Project(const BallConfig& config, const vector::Vertex3& p, double scale);

// Copies a Sprite into `frame` with its top-left corner at (x, y); index 0
// leaves the frame as it is. No clipping: a sprite over the left or right
// edge runs on into the neighbouring row; bytes that would fall outside the
// frame are dropped.
void PutSprite(graphics::FrameBuffer& frame, int x, int y, const std::uint8_t* sprite);

// One program's scene. The constructor takes the WorkFrame (and the
// BackgroundFrame when it has a background) from the heap and sets the
// scene up unseen, under a black palette: it is announced once built. The
// destructor gives the frames back, the last taken first.
class BallScene {
 public:
  static constexpr bool kAnnouncedOnceBuilt = true;

  BallScene(const BallConfig& config, graphics::Palette& working);

  void Run();        // fade in or write the palette, then frames until Esc
  void DrawFrame();  // sort, project, paint and show one frame
  void Turn();       // the constant rotation

  const PointTable& points() const { return points_; }
  const DepthOrder& order() const { return order_; }
  ScreenPos position(int k) const { return positions_[k]; }
  const std::uint8_t* ball() const { return ball_.data(); }
  graphics::FrameBuffer& work() { return *work_; }

 private:
  void SetUp();  // ball sprite, background, palette and rotation

  const BallConfig& config_;
  graphics::Palette& working_;
  dos::HeapBlock<graphics::FrameBuffer> work_;
  // Only the programs with a picture take the BackgroundFrame; declared
  // after the WorkFrame, so it goes back first.
  std::optional<dos::HeapBlock<graphics::FrameBuffer>> background_;
  PointTable points_{};
  DepthOrder order_{};
  std::array<ScreenPos, kMaxPoints + 1> positions_{};
  std::array<std::uint8_t, 4 + 25 * 25> ball_{};  // the largest ball: 25x25
  vector::RotationMatrix rotation_{};
  double phase_ = 0;  // ORBLET3's t
};

// The whole program: graphics mode, scene, fade out, text mode; exit code 0.
int RunBallProgram(const BallConfig& config);

}  // namespace orblet

int RunOrblet1();
int RunOrblet2();
int RunOrblet3();
