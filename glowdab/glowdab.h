// GLOWDAB: eight phases of shade bobs, the last two over pictures, each
// rolled out of view before the next.
#pragma once

#include <array>
#include <cstdint>

#include "glowdab/shade_bobs.h"
#include "graphics/types.h"

int RunGlowdab();

namespace glowdab {

constexpr int kPhaseCount = 8;
constexpr int kTableSize = 1440;  // quarter-degree steps over a full turn

// sin and cos of i/4 degrees, built once at start.
struct SineTables {
  std::array<double, kTableSize> sin;
  std::array<double, kTableSize> cos;
};
void BuildTables(SineTables& tables);

// Where a circle phase's bobs go in one frame: the centre (and the second
// centre's row in phase 7) and the offsets a, b of the turning point.
struct CirclePoint {
  int x0, y0, y0b;
  int a, b;
};

// One phase, 1..8, played as the scene "ShadeBobs<number>": set-up
// (palette, picture, bob pattern, keys thrown away), then frames until its
// frame limit or Esc. Takes no frames from the heap: the bobs are added
// straight into video memory, and the roll-out between phases takes its own.
class ShadeBobPhase {
 public:
  ShadeBobPhase(int number, const SineTables& tables, Bob& bob, graphics::Palette& palette);
  void Run();  // SetUp(), then Frame() until it says the phase is over

  void SetUp();
  // One frame: move, draw, count, poll the keyboard, Delay(3). False once the
  // phase is over.
  bool Frame();
  // The circle phases' positions for the current A, B and k (after a step).
  CirclePoint Circle() const;

  std::uint16_t frames() const { return n_; }

 private:
  struct Spec;
  static const Spec kSpecs[kPhaseCount];

  void CircleFrame();
  void SpokeFrame();
  void DrawFour(int x0, int y0, int a, int b);

  int number_;  // 1..8
  const Spec& spec_;
  const SineTables& tables_;
  Bob& bob_;
  graphics::Palette& palette_;  // the program palette P
  std::uint16_t n_ = 0;         // frames drawn
  double a_ = 0, b_ = 0;        // path phases A and B
  std::uint16_t k_ = 0;         // angle index, 0..1439
  bool esc_ = false;            // Esc was read in a frame
};

}  // namespace glowdab
