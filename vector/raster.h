// The triangle rasteriser: Bresenham edges that record, row by row, where
// they enter each row, and spans filled between the long edge and the two
// short ones. Integer work only per pixel: every row is one block fill from
// one frame offset to the other.
//
// No clipping: every point must lie inside the frame (0..319, 0..199). A
// point outside gives a wrong picture but never a write outside the frame.
#pragma once

#include <cstdint>

#include "graphics/types.h"

namespace vector {

// Frame offsets (320 y + x) of the first pixel an edge draws on each row it
// enters after its first. Slots 1..200; `fill` is the next free slot.
struct EdgeList {
  static constexpr int kSlots = 200;  // 199 rows + the one a steep walk appends and takes back
  std::uint16_t entry[kSlots + 1] = {};
  int fill = 1;
  int count() const { return fill - 1; }
};

// Draws the edge (x1, y1)-(x2, y2) in `colour` and appends one entry per row
// it moves to, in walking order: |y2 - y1| entries for |x2 - x1| + 1 or
// |y2 - y1| + 1 pixels, whichever is more.
void TraceEdge(graphics::FrameBuffer& frame, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               std::uint8_t colour, EdgeList& list);

// A flat triangle into `frame`: the three edges in full, then on every row
// below the top the bytes from the leftmost edge entry up to, not including,
// the rightmost.
void FillTriangle(graphics::FrameBuffer& frame, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::int16_t x3, std::int16_t y3, std::uint8_t colour);

// The same into the graphics library's current target frame (TargetFrame).
void FillTriangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3,
                  std::int16_t y3, std::uint8_t colour);

}  // namespace vector
