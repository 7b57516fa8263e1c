// The third vector scene: twenty five-pointed stars on an invisible sphere,
// a ball that turns and bounces over horizontal blue bands and is squashed
// when low so that it rests on the bottom row. Runs until Esc.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/types.h"
#include "dos/heap.h"
#include "main/vector_fade_loop.h"
#include "vector/geometry.h"

namespace star_ball {

class StarBallScene {
 public:
  static constexpr int kStars = 20;
  static constexpr int kStarVertices = 11;  // apex, inner ring of five, outer ring of five
  static constexpr int kVertices = kStars * kStarVertices;  // 220

  // Takes the WorkFrame (the library's target from here on) and the
  // BackgroundFrame, builds the stars, the palette and the blue bands.
  StarBallScene();
  ~StarBallScene();  // gives the frames back and points the library at the screen again
  StarBallScene(const StarBallScene&) = delete;
  StarBallScene& operator=(const StarBallScene&) = delete;

  // Falls from white, sets the border black again, plays until Esc, flashes
  // out to white; keys pressed in the flash are left for what follows.
  void Run();

  void DrawSceneFrame();
  void Turn();

  std::int16_t centre_row() const { return h_; }  // 79..159
  double squash() const { return sy_; }            // 2/3..1
  std::int16_t screen_x(int i) const { return x_[i]; }  // vertex 1..220
  std::int16_t screen_y(int i) const { return y_[i]; }
  const vector::Vertex3& vertex(int i) const { return model_[i]; }
  const vector_fade::PhaseFrames& phase_frames() const { return phases_; }

 private:
  dos::HeapBlock<graphics::FrameBuffer> work_;
  dos::HeapBlock<graphics::FrameBuffer> background_;  // the blue bands
  std::array<vector::Vertex3, kVertices + 1> model_{};
  vector::RotationMatrix turn_{};
  double a_ = 0;         // bounce phase, radians
  double sy_ = 1;        // vertical squash
  std::int16_t h_ = 0;   // the ball's centre row
  std::array<std::int16_t, kVertices + 1> x_{}, y_{};
  vector_fade::PhaseFrames phases_;
};

// Model-building turns of one vertex, in whole degrees: about x, y, z in that
// order (TurnXYZ) or about z, x, y (TurnZXY).
void TurnXYZ(vector::Vertex3& v, std::int16_t ax, std::int16_t ay, std::int16_t az);
void TurnZXY(vector::Vertex3& v, std::int16_t ax, std::int16_t ay, std::int16_t az);

}  // namespace star_ball
