/*
 * Scales palette-indexed frames of any size to a fixed output size, either as planar YUV 4:2:0 or
 * as interleaved RGB. For one axis, Cover lists each output sample's source indices with weights
 * in 256ths that add up to 256. AxesFor builds the four lists a source size needs and keeps them.
 * Plane runs each used source row through a per-palette lookup table and blends it horizontally
 * into a small row cache, then blends the cached rows vertically. Horizontal work is therefore
 * done once per source row, not once per output row.
 */
#include "platform/frame_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

// row_of_ records which source row each cache slot holds, with -1 for empty. acc_ holds one row of
// vertical sums.
FrameScaler::FrameScaler(int width, int height) : width_(width), height_(height) {
  for (auto& buf : row_buf_) buf.resize(static_cast<std::size_t>(width));
  std::fill(std::begin(row_of_), std::end(row_of_), -1);
  acc_.resize(static_cast<std::size_t>(width));
}

void FrameScaler::YuvOf(int r6, int g6, int b6, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
  // DAC 0..63 to 0..1 the way the frame dumps scale it: (c*255+31)/63 of 255.
  const double r = ((r6 * 255 + 31) / 63) / 255.0;
  const double g = ((g6 * 255 + 31) / 63) / 255.0;
  const double b = ((b6 * 255 + 31) / 63) / 255.0;
  // BT.709 weights. Y goes into 16..235 and U, V are centred on 128. Example: 63,63,63 expands to
  // 255 per channel, giving luma 1, Y 235 and U = V = 128; black gives Y 16.
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  *y = static_cast<std::uint8_t>(std::lround(16 + 219 * luma));
  *u = static_cast<std::uint8_t>(std::lround(128 + 224 * (b - luma) / 1.8556));
  *v = static_cast<std::uint8_t>(std::lround(128 + 224 * (r - luma) / 1.5748));
}

FrameScaler::Coverage FrameScaler::Cover(int in, int out, int span) {
  // Positions in 1/out of a source pixel: output i spans [i*span*in, (i+1)*span*in),
  // source s spans [s*out, (s+1)*out).
  Coverage c;
  // Each sample covers span output pixels, so the chroma axes (span 2) get half as many samples.
  const int count = out / span;
  const std::int64_t len = static_cast<std::int64_t>(span) * in;
  for (int i = 0; i < count; ++i) {
    c.begin.push_back(static_cast<std::uint32_t>(c.src.size()));
    // Example with 3 source pixels to 2 outputs: len is 3, output 0 spans [0,3), source 0 spans
    // [0,2) and source 1 spans [2,4). The overlaps are 2 and 1.
    const std::int64_t lo = i * len, hi = lo + len;
    const std::size_t first = c.src.size();
    int given = 0;
    std::size_t largest = first;
    for (std::int64_t s = lo / out; s * out < hi && s < in; ++s) {
      const std::int64_t overlap = std::min(hi, (s + 1) * out) - std::max(lo, s * out);
      if (overlap <= 0) continue;
      // Truncates: overlaps 2 and 1 of 3 give weights 170 and 85.
      const int w = static_cast<int>(overlap * 256 / len);
      c.src.push_back(static_cast<std::uint16_t>(s));
      c.weight.push_back(static_cast<std::uint16_t>(w));
      if (w > c.weight[largest]) largest = c.src.size() - 1;
      given += w;
    }
    // Truncation leaves the sum short of 256, and the shortfall goes to the largest weight: 170+85
    // becomes 171+85, so blending equal values returns the same value.
    c.weight[largest] = static_cast<std::uint16_t>(c.weight[largest] + 256 - given);
  }
  // This closing entry makes begin[i]..begin[i+1] a valid range for the last output too.
  c.begin.push_back(static_cast<std::uint32_t>(c.src.size()));
  return c;
}

// Linear search by source size; a size seen before reuses its lists.
const FrameScaler::Axes& FrameScaler::AxesFor(int src_w, int src_h) {
  for (const Axes& a : axes_)
    if (a.src_w == src_w && a.src_h == src_h) return a;
  Axes a;
  a.src_w = src_w;
  a.src_h = src_h;
  a.cols = Cover(src_w, width_, 1);
  a.rows = Cover(src_h, height_, 1);
  // Span 2 gives half-size chroma axes, each sample covering two output pixels.
  a.chroma_cols = Cover(src_w, width_, 2);
  a.chroma_rows = Cover(src_h, height_, 2);
  axes_.push_back(std::move(a));
  return axes_.back();
}

// Writes every step-th byte of each output row, with rows stride bytes apart, so RGB channels can
// be written interleaved.
void FrameScaler::Plane(const Frame& frame, const std::uint8_t* lut, const Coverage& cols, const Coverage& rows,
                        std::uint8_t* out, int step, int stride) {
  const int out_w = static_cast<int>(cols.begin.size()) - 1;
  const int out_h = static_cast<int>(rows.begin.size()) - 1;
  // True when each output column has exactly one source entry, whose weight is 256, so a lookup
  // replaces the weighted sum.
  const bool one_each = cols.src.size() == static_cast<std::size_t>(out_w);  // no output straddles two pixels
  // Cached rows hold values converted through this call's table, so they cannot carry over to
  // another plane.
  std::fill(std::begin(row_of_), std::end(row_of_), -1);
  int next_slot = 0;

  // One source row into `out_w` converted values, once per frame.
  auto converted = [&](int s) -> const std::uint8_t* {
    for (int k = 0; k < kCachedRows; ++k)
      if (row_of_[k] == s) return row_buf_[k].data();
    const int k = next_slot;
    // Output rows ask for source rows in rising order, so round-robin drops the row no longer
    // needed.
    next_slot = (next_slot + 1) % kCachedRows;  // rows come in order: the oldest goes
    row_of_[k] = s;
    std::uint8_t* dst = row_buf_[k].data();
    const std::uint8_t* px = frame.pixels + static_cast<std::size_t>(s) * frame.width;
    if (one_each) {
      for (int x = 0; x < out_w; ++x) dst[x] = lut[px[cols.src[x]]];
    } else {
      for (int x = 0; x < out_w; ++x) {
        // 128 makes the >>8 round to nearest. Example: 100*171 + 200*85 + 128 = 34228, which gives
        // 133.
        unsigned sum = 128;
        for (std::uint32_t e = cols.begin[x]; e < cols.begin[x + 1]; ++e) sum += lut[px[cols.src[e]]] * cols.weight[e];
        dst[x] = static_cast<std::uint8_t>(sum >> 8);
      }
    }
    return dst;
  };

  for (int y = 0; y < out_h; ++y) {
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * stride;
    const std::uint32_t b = rows.begin[y], e = rows.begin[y + 1];
    // One source row means weight 256, so the row is copied without blending.
    if (e - b == 1) {
      const std::uint8_t* src = converted(rows.src[b]);
      if (step == 1)
        std::memcpy(dst, src, static_cast<std::size_t>(out_w));  // a repeated row: a copy
      else
        for (int x = 0; x < out_w; ++x) dst[x * step] = src[x];
      continue;
    }
    // Same 128 rounding offset as the horizontal sums.
    std::fill(acc_.begin(), acc_.begin() + out_w, 128u);
    for (std::uint32_t k = b; k < e; ++k) {
      const std::uint8_t* src = converted(rows.src[k]);
      const unsigned w = rows.weight[k];
      for (int x = 0; x < out_w; ++x) acc_[x] += src[x] * w;
    }
    for (int x = 0; x < out_w; ++x) dst[x * step] = static_cast<std::uint8_t>(acc_[x] >> 8);
  }
}

// Converts the palette once per frame, then scales Y at full size and U, V at half size with
// stride width_/2. Chroma averages the converted U and V of each source pixel.
void FrameScaler::ToYuv420(const Frame& frame, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
  std::uint8_t ly[256], lu[256], lv[256];
  for (int i = 0; i < 256; ++i)
    YuvOf(frame.palette[3 * i], frame.palette[3 * i + 1], frame.palette[3 * i + 2], &ly[i], &lu[i], &lv[i]);
  const Axes& a = AxesFor(frame.width, frame.height);
  Plane(frame, ly, a.cols, a.rows, y, 1, width_);
  Plane(frame, lu, a.chroma_cols, a.chroma_rows, u, 1, width_ / 2);
  Plane(frame, lv, a.chroma_cols, a.chroma_rows, v, 1, width_ / 2);
}

// Uses the same DAC expansion as YuvOf, one table per channel. Channel c goes into every third
// byte from offset c.
void FrameScaler::ToRgb(const Frame& frame, std::uint8_t* rgb) {
  std::uint8_t lut[3][256];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) lut[c][i] = static_cast<std::uint8_t>((frame.palette[3 * i + c] * 255 + 31) / 63);
  const Axes& a = AxesFor(frame.width, frame.height);
  for (int c = 0; c < 3; ++c) Plane(frame, lut[c], a.cols, a.rows, rgb + c, 3, width_ * 3);
}

}  // namespace platform
