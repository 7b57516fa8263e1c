// The second vector scene: an open hexagonal vessel, flattened in y, with two
// yellow marks on its base, turning at a fixed size on a black screen. Only
// the dirty rectangle (this frame's and last frame's bounding boxes) is
// cleared and copied; 414 frames or Esc.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/types.h"
#include "dos/heap.h"
#include "main/vector_fade_loop.h"
#include "vector/geometry.h"

namespace vessel {

class VesselScene {
 public:
  static constexpr int kVertices = 30;
  static constexpr std::int32_t kLastFrame = 414;

  struct Box {
    std::int16_t x1, y1, x2, y2;  // inclusive corners, pixels
  };
  // Takes the WorkFrame, clears it and the screen, builds the palette.
  VesselScene();
  VesselScene(const VesselScene&) = delete;
  VesselScene& operator=(const VesselScene&) = delete;

  // Falls from white, plays until Esc or frame 414, flashes out to white;
  // keys pressed in the flash are read and dropped.
  void Run();

  void DrawSceneFrame();
  void Turn();

  std::int32_t counter() const { return counter_; }
  std::int16_t screen_x(int i) const { return x_[i]; }  // vertex 1..30
  std::int16_t screen_y(int i) const { return y_[i]; }
  const Box& box() const { return box_; }      // the object's bounding box in the last frame
  const Box& dirty() const { return dirty_; }  // what the last frame cleared and copied
  const vector_fade::PhaseFrames& phase_frames() const { return phases_; }

 private:
  void DrawFaces();

  dos::HeapBlock<graphics::FrameBuffer> work_;
  std::array<vector::Vertex3, kVertices + 1> model_{};
  vector::RotationMatrix turn_{};
  std::int32_t counter_ = 0;
  std::array<std::int16_t, kVertices + 1> x_{}, y_{};
  Box box_{0, 0, 319, 199};  // the first frame clears and copies the whole screen
  Box dirty_{0, 0, 319, 199};
  vector_fade::PhaseFrames phases_;
};

}  // namespace vessel
