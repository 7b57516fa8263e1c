#include "vector/raster.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "graphics/mode.h"
#include "graphics/pixels.h"
#include "dos/clock.h"

namespace vector {
namespace {

constexpr std::uint16_t kRow = graphics::kScreenWidth;  // offset step of one row: 320

// What writing a byte into `frame` is: a video memory write or a main memory one.
dos::Work ByteWork(const graphics::FrameBuffer& frame) {
  return &frame == &graphics::Screen() ? dos::Work::kVideoByte : dos::Work::kMemoryByte;
}

void Plot(graphics::FrameBuffer& frame, std::uint16_t p, std::uint8_t colour) {
  if (p < graphics::kFrameBytes) frame.pixels[p] = colour;  // a point off the frame stays off it
}

void Append(EdgeList& list, std::uint16_t p) {
  if (list.fill <= EdgeList::kSlots) list.entry[list.fill] = p;
  ++list.fill;
}

}  // namespace

void TraceEdge(graphics::FrameBuffer& frame, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
               std::uint8_t colour, EdgeList& list) {
  auto p = static_cast<std::uint16_t>(kRow * y1 + x1);  // 16-bit frame offset of the current pixel
  int dx = x2 - x1, dy = y2 - y1;  // walk lengths, made positive below
  int x_step = 1;                  // +-1 byte
  std::uint16_t row_step = kRow;   // +-320 bytes, as a 16-bit offset
  if (dx < 0) {
    dx = -dx;
    x_step = -1;
  }
  if (dy < 0) {
    dy = -dy;
    row_step = static_cast<std::uint16_t>(-kRow);  // -320 mod 65536
  }
  int pixels;
  if (dx > dy) {  // x-major: one pixel per column, a row change when err passes dx
    int err = dx >> 1;
    for (int n = 0;;) {
      Plot(frame, p, colour);
      p = static_cast<std::uint16_t>(p + x_step);
      err += dy;
      bool new_row = false;
      if (err >= dx) {
        err -= dx;
        p = static_cast<std::uint16_t>(p + row_step);
        new_row = true;
      }
      if (++n > dx) break;
      if (new_row) Append(list, p);  // first pixel on the row just entered
    }
    pixels = dx + 1;
  } else {  // y-major (and a single point): one pixel per row
    int err = dy >> 1;
    for (int n = 0; n <= dy; ++n) {
      Plot(frame, p, colour);
      err += dx;
      p = static_cast<std::uint16_t>(p + row_step);
      if (err >= dy) {
        err -= dy;
        p = static_cast<std::uint16_t>(p + x_step);
      }
      Append(list, p);
    }
    --list.fill;  // the walk appended the row after its end
    pixels = dy + 1;
  }
  dos::Charge(dos::Work::kSpanSetup);
  dos::Charge(ByteWork(frame), pixels);
}

void FillTriangle(graphics::FrameBuffer& frame, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                  std::int16_t x3, std::int16_t y3, std::uint8_t colour) {
  // Two bubble passes on unsigned y; equal rows keep their order.
  for (int pass = 0; pass < 2; ++pass) {
    if (static_cast<std::uint16_t>(y2) < static_cast<std::uint16_t>(y1)) {
      std::swap(x1, x2);
      std::swap(y1, y2);
    }
    if (static_cast<std::uint16_t>(y3) < static_cast<std::uint16_t>(y2)) {
      std::swap(x2, x3);
      std::swap(y2, y3);
    }
  }
  EdgeList long_edge, short_edges;
  TraceEdge(frame, x1, y1, x3, y3, colour, long_edge);    // top to bottom
  TraceEdge(frame, x1, y1, x2, y2, colour, short_edges);  // top to middle
  TraceEdge(frame, x2, y2, x3, y3, colour, short_edges);  // middle to bottom
  // Entry i of each list belongs to row y1 + i.
  const int rows = std::min({static_cast<int>(static_cast<std::uint16_t>(y3 - y1)), long_edge.count(),
                             short_edges.count(), EdgeList::kSlots});
  std::int64_t bytes = 0;
  for (int i = 1; i <= rows; ++i) {
    const std::uint16_t lo = std::min(long_edge.entry[i], short_edges.entry[i]);
    const std::uint16_t hi = std::max(long_edge.entry[i], short_edges.entry[i]);
    const int end = std::min<int>(hi, graphics::kFrameBytes);
    if (end > lo) std::memset(frame.pixels + lo, colour, static_cast<std::size_t>(end - lo));  // lo .. hi - 1
    bytes += hi - lo;
  }
  dos::Charge(dos::Work::kSpanSetup, rows);
  dos::Charge(ByteWork(frame), bytes);
}

void FillTriangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t x3,
                  std::int16_t y3, std::uint8_t colour) {
  FillTriangle(graphics::TargetFrame(), x1, y1, x2, y2, x3, y3, colour);
}

}  // namespace vector
