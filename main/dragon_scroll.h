// The dragon scroller: two pictures side by side on an unchained virtual
// screen four screens wide, panned by the display start address alone, once
// per vertical retrace.
#pragma once

#include <cstdint>

#include "graphics/types.h"
#include "dos/heap.h"

namespace dragon {

// Virtual screen: 1280x200, panel k at X = 320k .. 320k + 319. Panels 0 and 3
// hold colour 0, panel 1 picture one, panel 2 picture two.
constexpr int kPlaneRowBytes = 320;  // bytes per row in each plane
constexpr int kPanelBytes = 80;      // bytes of one panel's row in each plane

// Register by register from the chained 320x200 mode; clears bytes 0..63999
// of every plane.
void EnterUnchainedMode();
// Plane by plane: the map mask is written once per plane.
void PutPanel(const graphics::FrameBuffer& picture, int panel);  // panel 0..3
// Start address to `panel`'s first byte after the retrace, pel panning 0.
void SetViewToPanel(int panel);

enum class Direction { kLeft, kRight };
// `count` steps of the start address's low byte, one per retrace.
void ScrollRun(Direction direction, int count);

// Takes both picture frames when constructed. Run() falls from white to
// black, reads the pictures, pans across them and swings on picture one
// until Esc, then back to the start.
class DragonScene {
 public:
  DragonScene() = default;
  DragonScene(const DragonScene&) = delete;
  DragonScene& operator=(const DragonScene&) = delete;

  void Run();

  int swings() const { return swings_; }  // back-and-forth runs of the last Run()

 private:
  // Taken in this order; picture two goes back first.
  dos::HeapBlock<graphics::FrameBuffer> picture_one_;
  dos::HeapBlock<graphics::FrameBuffer> picture_two_;
  int swings_ = 0;
};

}  // namespace dragon
