// The first vector scene: a cut diamond of 19 flat-shaded sides turning in
// the middle of the screen over a four-line caption that stands still and
// then scrolls away. It zooms in over its first 24 frames, pulses while it
// turns and shrinks away at the end; 414 frames or Esc.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/types.h"
#include "dos/heap.h"
#include "main/vector_fade_loop.h"
#include "vector/geometry.h"

namespace diamond {

class DiamondScene {
 public:
  static constexpr int kVertices = 13;      // 1..6 table, 7..12 girdle, 13 apex
  static constexpr std::int32_t kLastFrame = 414;

  // Takes the WorkFrame and the BackgroundFrame, writes the caption (still
  // invisible under the white palette) and builds the scene's palette.
  DiamondScene();
  DiamondScene(const DiamondScene&) = delete;
  DiamondScene& operator=(const DiamondScene&) = delete;

  // Falls from white, plays until Esc or frame 414, flashes out to white;
  // keys pressed in the flash are left for the next scene.
  void Run();

  // One frame into the WorkFrame and onto the screen, then the turn that follows it.
  void DrawSceneFrame();
  void Turn();

  std::int32_t counter() const { return counter_; }
  double zoom() const { return s_; }
  std::int16_t screen_x(int i) const { return x_[i]; }  // vertex 1..13, columns
  std::int16_t screen_y(int i) const { return y_[i]; }  // rows
  const vector_fade::PhaseFrames& phase_frames() const { return phases_; }

 private:
  void DrawSides();

  dos::HeapBlock<graphics::FrameBuffer> work_;             // taken first, given back last
  dos::HeapBlock<graphics::FrameBuffer> background_;       // the caption, scrolled up from frame 101
  std::array<vector::Vertex3, kVertices + 1> model_{};     // vertex 0 is the centre
  vector::RotationMatrix turn_{};
  double a1_ = 0, a2_ = 0;  // zoom phases, radians
  double s_ = 0;            // zoom: screen pixels per model unit
  std::int32_t counter_ = 0;
  std::array<std::int16_t, kVertices + 1> x_{}, y_{};
  vector_fade::PhaseFrames phases_;
};

}  // namespace diamond
