// A frame (320x200 or 640x400 palette indices) scaled to one aspect-correct
// 4:3 picture, as the monitor showed it. Each output pixel takes the source
// pixels it covers, weighted by area: sizes that are whole multiples (320x200
// into 1600x1200 is 5x6) come out as sharp blocks, the others blend only at
// the seams. Colours go through a 256-entry table built from the frame's DAC,
// and each source row is converted once; output rows that repeat it are copies.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/picture/row_span.h"
#include "pc/scanout.h"

namespace hosts {

class FrameScaler {
 public:
  // `width` x `height`: the output, 4:3 (both even for ToYuv420).
  FrameScaler(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Planar 4:2:0, BT.709 limited range: y is width x height, u and v are
  // (width/2) x (height/2). What H.264 takes without any conversion.
  void ToYuv420(const pc::Frame& frame, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v);
  // Interleaved r, g, b rows.
  void ToRgb(const pc::Frame& frame, std::uint8_t* rgb);
  // 32-bit pixels (any layout of four 8-bit lanes; blends work lane by
  // lane): `src` is src_w x src_h, `src_stride` pixels a row, into `out`,
  // `stride` pixels a row. With `changed` (a span a source row: what differs
  // from the source of the previous call), only output pixels that show a
  // changed source pixel are written, and `written` gets their span for
  // each output row; returns how many output rows were written.
  int Scale32(const std::uint32_t* src, int src_w, int src_h, int src_stride, std::uint32_t* out, int stride,
              const RowSpan* changed = nullptr, RowSpan* written = nullptr);
  // Scale32's output is read next by someone else (the window's pixels, by
  // the display server): rows wide enough are written past our cache.
  void SetOutputReadElsewhere(bool on) { stream_ = on; }

  // BT.709 limited-range Y, Cb, Cr of a 6-bit DAC colour (0..63 each).
  static void YuvOf(int r6, int g6, int b6, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v);

  // Which source pixels one output pixel covers and by how much.
  struct Coverage {
    std::vector<std::uint32_t> begin;  // per output: first entry in `src` / `weight`
    std::vector<std::uint16_t> src;    // source index
    std::vector<std::uint16_t> weight; // share in 1/256, the shares of an output add up to 256
  };
  // `out` outputs spread evenly over `in` sources, each output `span` outputs wide
  // (1 for luma, 2 for 4:2:0 chroma); there are out/span entries.
  static Coverage Cover(int in, int out, int span);

 private:
  struct Tap {
    std::uint16_t a, b;  // source pixels
    std::uint16_t wa;    // a's share in 1/256; b has the rest
  };
  // How one row is spread across the output's columns.
  struct ColumnPlan {
    int whole = 0;           // output columns a source column where that is a whole number, else 0
    bool two_taps = false;   // no output column covers more than two source columns
    std::vector<Tap> taps;   // per output column, with two_taps
  };
  struct Axes {
    int src_w = 0, src_h = 0;
    Coverage cols, rows, chroma_cols, chroma_rows;
    ColumnPlan luma, chroma;  // for cols and chroma_cols
    // Per source column: the output columns [reach_begin, reach_end) it touches.
    std::vector<std::uint16_t> reach_begin, reach_end;
  };
  static ColumnPlan PlanColumns(const Coverage& cols, int in);
  const Axes& AxesFor(int src_w, int src_h);
  const std::uint32_t* Widened(const Axes& a, const std::uint32_t* src, int src_stride, int s, RowSpan cols);
  const std::uint8_t* Converted(const pc::Frame& frame, const std::uint8_t* lut, const Coverage& cols,
                                const ColumnPlan& plan, int s);
  void Plane(const pc::Frame& frame, const std::uint8_t* lut, const Coverage& cols, const ColumnPlan& plan,
             const Coverage& rows, std::uint8_t* out, int step, int stride);

  int width_, height_;
  std::vector<Axes> axes_;
  // Converted source rows, by source row number (a small cache: rows come in order).
  static constexpr int kCachedRows = 4;
  std::vector<std::uint8_t> row_buf_[kCachedRows];
  int row_of_[kCachedRows];
  std::vector<std::uint32_t> acc_;
  std::vector<std::uint8_t> values_ = std::vector<std::uint8_t>(640);  // one source row, converted
  int next_slot_ = 0;
  std::vector<std::uint32_t> rows32_[kCachedRows];
  RowSpan widened_[kCachedRows];  // the output columns each of rows32_ holds
  std::vector<std::uint32_t> lanes_;  // per-lane sums where more than two rows meet
  bool stream_ = false;
};

}  // namespace hosts
