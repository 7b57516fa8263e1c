// The opening scene: the maker's logo, the block letters ZANT as a flat
// object of triangles, tumbling and pulsing in size over a fading blue
// trail. The frame is never cleared: each frame's logo gets its own palette
// index and a ten-entry band of blues slides up the palette one entry a
// frame. 231 frames or Esc, then 9 frames in which the trail fades out.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/types.h"
#include "dos/heap.h"
#include "vector/geometry.h"

// The logo's design: letters in cells 27 units wide (x -54..-27, -27..0,
// 0..27, 27..54) and 72 tall (y -36 at the top .. 36), strokes 9 wide, every
// coordinate a multiple of 3, all in the plane z = 0. Each letter is 24 units
// wide (T 27) and keeps 3 units clear of its neighbour.
namespace logo {

constexpr int kVertexCount = 42;    // N
constexpr int kTriangleCount = 36;  // F

struct Triangle {
  std::uint16_t a, b, c;  // vertex numbers 1..N
};

// Entry 0 is the centre (0, 0, 0); vertices 1..N are the letters.
extern const std::array<vector::Vertex3, kVertexCount + 1> kVertices;
extern const std::array<Triangle, kTriangleCount> kTriangles;

class LogoSpinScene {
 public:
  static constexpr int kDrawnFrames = 231;  // colours 9..239
  static constexpr int kFadeFrames = 9;
  static constexpr int kTrailLength = 10;

  // Takes the work frame, clears it and makes it the library's target frame.
  LogoSpinScene();
  ~LogoSpinScene();  // gives the frame back and points the library at the screen
  LogoSpinScene(const LogoSpinScene&) = delete;
  LogoSpinScene& operator=(const LogoSpinScene&) = delete;

  // Up to 231 drawn frames (Esc ends them early), then the 9 of the fade.
  void Run();

  // One frame of the main loop: trail, logo in colour n + 9, palette at the
  // retrace, copy to the screen, key poll, turn; n moves on.
  void MainPass();
  // One frame of the fade: trail, copy, palette at the retrace; n moves on.
  void FadePass();

  std::uint8_t frame_number() const { return n_; }  // n
  double zoom() const { return zoom_; }              // 0.2..1.0
  int drawn_frames() const { return drawn_; }
  int fade_frames() const { return faded_; }
  std::int16_t screen_x(int i) const { return x_[i]; }  // vertex 1..N
  std::int16_t screen_y(int i) const { return y_[i]; }

 private:
  void WriteTrail();
  void DrawLogo();

  dos::HeapBlock<graphics::FrameBuffer> work_;
  std::array<vector::Vertex3, logo::kVertexCount + 1> model_;  // turned in place every frame
  vector::RotationMatrix turn_{};
  double t_ = 0;      // pulse phase, radians
  double zoom_ = 0;   // Z
  std::uint8_t n_ = 0;
  bool esc_ = false;  // Esc was read in a main pass
  std::array<std::int16_t, logo::kVertexCount + 1> x_{}, y_{};
  int drawn_ = 0, faded_ = 0;
};

}  // namespace logo
