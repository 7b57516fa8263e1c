#include "hosts/picture/frame_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hosts {

namespace {

// a*wa + b*(256-wa), lane by lane, for four 8-bit lanes; wa 0..256.
inline std::uint32_t Blend(std::uint32_t a, std::uint32_t b, std::uint32_t wa) {
  const std::uint32_t wb = 256 - wa;
  const std::uint32_t even = (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb + 0x00800080u) >> 8) & 0x00FF00FFu;
  const std::uint32_t odd = (((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb + 0x00800080u) & 0xFF00FF00u;
  return even | odd;
}

// Adds w times the four lanes of p to sums[0..3].
inline void AddLanes(std::uint32_t* sums, std::uint32_t p, std::uint32_t w) {
  for (int lane = 0; lane < 4; ++lane) sums[lane] += ((p >> (8 * lane)) & 0xFF) * w;
}

inline std::uint32_t FromLanes(const std::uint32_t* sums) {
  std::uint32_t p = 0;
  for (int lane = 0; lane < 4; ++lane) p |= ((sums[lane] + 128) >> 8 & 0xFF) << (8 * lane);
  return p;
}

// Each source pixel `factor` times: the integer enlargements, unrolled.
template <int kFactor>
void WidenBy(const std::uint32_t* __restrict src, int n, std::uint32_t* __restrict out) {
  int i = 0;
#if defined(__SSE2__)
  // Four pixels a step, spread by shuffles: a third of the stores of a
  // pixel at a time (the window's 320 to 960 is every row of every frame).
  if constexpr (kFactor == 3) {
    for (; i + 4 <= n; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      __m128i* o = reinterpret_cast<__m128i*>(out + 3 * i);
      _mm_storeu_si128(o, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
      _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
      _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
    }
  } else if constexpr (kFactor == 2) {
    for (; i + 4 <= n; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      __m128i* o = reinterpret_cast<__m128i*>(out + 2 * i);
      _mm_storeu_si128(o, _mm_unpacklo_epi32(v, v));
      _mm_storeu_si128(o + 1, _mm_unpackhi_epi32(v, v));
    }
  }
#endif
  for (; i < n; ++i)
    for (int k = 0; k < kFactor; ++k) out[i * kFactor + k] = src[i];
}

void WidenWhole(const std::uint32_t* src, int n, int factor, std::uint32_t* out) {
  switch (factor) {
    case 1: std::memcpy(out, src, static_cast<std::size_t>(n) * 4); return;
    case 2: WidenBy<2>(src, n, out); return;
    case 3: WidenBy<3>(src, n, out); return;
    case 4: WidenBy<4>(src, n, out); return;
    case 5: WidenBy<5>(src, n, out); return;
    default:
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < factor; ++k) out[i * factor + k] = src[i];
  }
}

// Streaming stores are SSE2's: elsewhere (the browser's build) rows are
// always written the plain way and `stream` is only a hint.
#if defined(__SSE2__)
// Rows at least this wide (pixels) go past the cache when someone else reads
// them next: a store that need not first take the line from the reader's
// cache costs a fraction. Narrower ones would leave partly written lines,
// which cost more.
constexpr int kStreamFrom = 256;

// `n` pixels to `dst` with streaming stores from its first 16-byte boundary;
// `four(i)` gives pixels i..i+3, `one(i)` pixel i.
template <typename Four, typename One>
void StreamRow(std::uint32_t* dst, int n, Four four, One one) {
  int i = 0;
  for (; i < n && (reinterpret_cast<std::uintptr_t>(dst + i) & 15); ++i) dst[i] = one(i);
  for (; i + 4 <= n; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), four(i));
  for (; i < n; ++i) dst[i] = one(i);
}
#endif

// Two rows blended byte by byte, a*wa + b*(256-wa): every sum fits 16 bits,
// which the vectoriser uses (eight or sixteen lanes a step).
void BlendRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t wa, int n, std::uint32_t* out) {
  const auto* __restrict pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* __restrict pb = reinterpret_cast<const std::uint8_t*>(b);
  auto* __restrict po = reinterpret_cast<std::uint8_t*>(out);
  const std::uint16_t w0 = static_cast<std::uint16_t>(wa), w1 = static_cast<std::uint16_t>(256 - wa);
  for (int i = 0; i < 4 * n; ++i)
    po[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(pa[i] * w0 + pb[i] * w1 + 128) >> 8);
}

// An output row: copied, or two rows blended (wa: a's share in 1/256);
// `stream`: past the cache where wide enough.
void CopyRow(const std::uint32_t* src, int n, std::uint32_t* out, [[maybe_unused]] bool stream) {
#if defined(__SSE2__)
  if (stream && n >= kStreamFrom) {
    StreamRow(out, n, [src](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)); },
              [src](int i) { return src[i]; });
    return;
  }
#endif
  std::memcpy(out, src, static_cast<std::size_t>(n) * 4);
}

void BlendRow(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t wa, int n, std::uint32_t* out,
              [[maybe_unused]] bool stream) {
#if defined(__SSE2__)
  if (stream && n >= kStreamFrom) {
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(wa)), w1 = _mm_set1_epi16(static_cast<short>(256 - wa));
    const __m128i half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    auto four = [&](int i) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      auto mix = [&](__m128i x, __m128i y) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, w0), _mm_mullo_epi16(y, w1)), half), 8);
      };
      return _mm_packus_epi16(mix(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)),
                              mix(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)));
    };
    StreamRow(out, n, four, [&](int i) { return Blend(a[i], b[i], wa); });
    return;
  }
#endif
  BlendRows(a, b, wa, n, out);
}

}  // namespace

FrameScaler::FrameScaler(int width, int height) : width_(width), height_(height) {
  for (auto& buf : row_buf_) buf.resize(static_cast<std::size_t>(width));
  for (auto& buf : rows32_) buf.resize(static_cast<std::size_t>(width));
  std::fill(std::begin(row_of_), std::end(row_of_), -1);
  acc_.resize(static_cast<std::size_t>(width));
}

void FrameScaler::YuvOf(int r6, int g6, int b6, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
  // DAC 0..63 to 0..1 the way the frame dumps scale it: (c*255+31)/63 of 255.
  const double r = ((r6 * 255 + 31) / 63) / 255.0;
  const double g = ((g6 * 255 + 31) / 63) / 255.0;
  const double b = ((b6 * 255 + 31) / 63) / 255.0;
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  *y = static_cast<std::uint8_t>(std::lround(16 + 219 * luma));
  *u = static_cast<std::uint8_t>(std::lround(128 + 224 * (b - luma) / 1.8556));
  *v = static_cast<std::uint8_t>(std::lround(128 + 224 * (r - luma) / 1.5748));
}

FrameScaler::Coverage FrameScaler::Cover(int in, int out, int span) {
  // Positions in 1/out of a source pixel: output i spans [i*span*in, (i+1)*span*in),
  // source s spans [s*out, (s+1)*out).
  Coverage c;
  const int count = out / span;
  const std::int64_t len = static_cast<std::int64_t>(span) * in;
  for (int i = 0; i < count; ++i) {
    c.begin.push_back(static_cast<std::uint32_t>(c.src.size()));
    const std::int64_t lo = i * len, hi = lo + len;
    const std::size_t first = c.src.size();
    int given = 0;
    std::size_t largest = first;
    for (std::int64_t s = lo / out; s * out < hi && s < in; ++s) {
      const std::int64_t overlap = std::min(hi, (s + 1) * out) - std::max(lo, s * out);
      if (overlap <= 0) continue;
      const int w = static_cast<int>(overlap * 256 / len);
      c.src.push_back(static_cast<std::uint16_t>(s));
      c.weight.push_back(static_cast<std::uint16_t>(w));
      if (w > c.weight[largest]) largest = c.src.size() - 1;
      given += w;
    }
    c.weight[largest] = static_cast<std::uint16_t>(c.weight[largest] + 256 - given);
  }
  c.begin.push_back(static_cast<std::uint32_t>(c.src.size()));
  return c;
}

const FrameScaler::Axes& FrameScaler::AxesFor(int src_w, int src_h) {
  for (const Axes& a : axes_)
    if (a.src_w == src_w && a.src_h == src_h) return a;
  Axes a;
  a.src_w = src_w;
  a.src_h = src_h;
  a.cols = Cover(src_w, width_, 1);
  a.rows = Cover(src_h, height_, 1);
  a.chroma_cols = Cover(src_w, width_, 2);
  a.chroma_rows = Cover(src_h, height_, 2);
  a.luma = PlanColumns(a.cols, src_w);
  a.reach_begin.assign(static_cast<std::size_t>(src_w), static_cast<std::uint16_t>(width_));
  a.reach_end.assign(static_cast<std::size_t>(src_w), 0);
  for (int x = 0; x < width_; ++x)
    for (std::uint32_t e = a.cols.begin[x]; e < a.cols.begin[x + 1]; ++e) {
      const std::uint16_t s = a.cols.src[e];
      a.reach_begin[s] = std::min(a.reach_begin[s], static_cast<std::uint16_t>(x));
      a.reach_end[s] = std::max(a.reach_end[s], static_cast<std::uint16_t>(x + 1));
    }
  a.chroma = PlanColumns(a.chroma_cols, src_w);
  axes_.push_back(std::move(a));
  return axes_.back();
}

FrameScaler::ColumnPlan FrameScaler::PlanColumns(const Coverage& cols, int in) {
  ColumnPlan plan;
  const std::uint32_t* begin = cols.begin.data();
  const int out_w = static_cast<int>(cols.begin.size()) - 1;
  plan.whole = out_w % in == 0 ? out_w / in : 0;  // then no output straddles two pixels
  // Columns covering one or two source pixels (every enlargement) take a
  // two-tap path; shrinking takes the general one.
  plan.two_taps = true;
  for (int x = 0; x < out_w && plan.two_taps; ++x) plan.two_taps = begin[x + 1] - begin[x] <= 2;
  if (!plan.two_taps) return plan;
  for (int x = 0; x < out_w; ++x) {
    const std::uint32_t e = begin[x];
    plan.taps.push_back({cols.src[e], begin[x + 1] - e == 2 ? cols.src[e + 1] : cols.src[e], cols.weight[e]});
  }
  return plan;
}

// One source row into converted values at the output's width, once per
// plane: rows come in order, so a few slots suffice.
const std::uint8_t* FrameScaler::Converted(const pc::Frame& frame, const std::uint8_t* lut, const Coverage& cols,
                                           const ColumnPlan& plan, int s) {
  for (int k = 0; k < kCachedRows; ++k)
    if (row_of_[k] == s) return row_buf_[k].data();
  const int k = next_slot_;
  next_slot_ = (next_slot_ + 1) % kCachedRows;  // the oldest goes
  row_of_[k] = s;
  // The row's values first, then spread them: two lookups an output, and
  // local copies of every pointer, since a byte store may alias anything
  // reached through a reference.
  const int out_w = static_cast<int>(cols.begin.size()) - 1;
  std::uint8_t* const dst = row_buf_[k].data();
  const std::uint8_t* const px = frame.pixels + static_cast<std::size_t>(s) * frame.width;
  std::uint8_t* const value = values_.data();
  for (int i = 0; i < frame.width; ++i) value[i] = lut[px[i]];
  const std::uint16_t* const so = cols.src.data();
  if (plan.whole) {
    for (int x = 0; x < out_w; ++x) dst[x] = value[so[x]];
  } else if (plan.two_taps) {
    const Tap* const tp = plan.taps.data();
    for (int x = 0; x < out_w; ++x) {
      const Tap t = tp[x];
      dst[x] = static_cast<std::uint8_t>((value[t.a] * t.wa + value[t.b] * (256u - t.wa) + 128) >> 8);
    }
  } else {
    const std::uint32_t* const bg = cols.begin.data();
    const std::uint16_t* const wt = cols.weight.data();
    for (int x = 0; x < out_w; ++x) {
      unsigned sum = 128;
      for (std::uint32_t e = bg[x]; e < bg[x + 1]; ++e) sum += value[so[e]] * wt[e];
      dst[x] = static_cast<std::uint8_t>(sum >> 8);
    }
  }
  return dst;
}

void FrameScaler::Plane(const pc::Frame& frame, const std::uint8_t* lut, const Coverage& cols, const ColumnPlan& plan,
                        const Coverage& rows, std::uint8_t* out, int step, int stride) {
  const int out_w = static_cast<int>(cols.begin.size()) - 1;
  const int out_h = static_cast<int>(rows.begin.size()) - 1;
  std::fill(std::begin(row_of_), std::end(row_of_), -1);
  next_slot_ = 0;
  for (int y = 0; y < out_h; ++y) {
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * stride;
    const std::uint32_t b = rows.begin[y], e = rows.begin[y + 1];
    if (e - b == 1) {
      const std::uint8_t* src = Converted(frame, lut, cols, plan, rows.src[b]);
      if (step == 1)
        std::memcpy(dst, src, static_cast<std::size_t>(out_w));  // a repeated row: a copy
      else
        for (int x = 0; x < out_w; ++x) dst[x * step] = src[x];
      continue;
    }
    std::fill(acc_.begin(), acc_.begin() + out_w, 128u);
    for (std::uint32_t k = b; k < e; ++k) {
      const std::uint8_t* src = Converted(frame, lut, cols, plan, rows.src[k]);
      const unsigned w = rows.weight[k];
      for (int x = 0; x < out_w; ++x) acc_[x] += src[x] * w;
    }
    for (int x = 0; x < out_w; ++x) dst[x * step] = static_cast<std::uint8_t>(acc_[x] >> 8);
  }
}

void FrameScaler::ToYuv420(const pc::Frame& frame, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
  std::uint8_t ly[256], lu[256], lv[256];
  for (int i = 0; i < 256; ++i)
    YuvOf(frame.palette[3 * i], frame.palette[3 * i + 1], frame.palette[3 * i + 2], &ly[i], &lu[i], &lv[i]);
  const Axes& a = AxesFor(frame.width, frame.height);
  Plane(frame, ly, a.cols, a.luma, a.rows, y, 1, width_);
  Plane(frame, lu, a.chroma_cols, a.chroma, a.chroma_rows, u, 1, width_ / 2);
  Plane(frame, lv, a.chroma_cols, a.chroma, a.chroma_rows, v, 1, width_ / 2);
}

void FrameScaler::ToRgb(const pc::Frame& frame, std::uint8_t* rgb) {
  std::uint8_t lut[3][256];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) lut[c][i] = static_cast<std::uint8_t>((frame.palette[3 * i + c] * 255 + 31) / 63);
  const Axes& a = AxesFor(frame.width, frame.height);
  for (int c = 0; c < 3; ++c) Plane(frame, lut[c], a.cols, a.luma, a.rows, rgb + c, 3, width_ * 3);
}

// Output columns `cols` of source row `s` at the output's width, once per
// call: rows come in order, so a few slots suffice.
const std::uint32_t* FrameScaler::Widened(const Axes& a, const std::uint32_t* src, int src_stride, int s,
                                          RowSpan cols) {
  if (a.luma.whole == 1) return src + static_cast<std::size_t>(s) * src_stride;  // already at the output's width
  int k = -1;
  for (int i = 0; i < kCachedRows; ++i)
    if (row_of_[i] == s) k = i;
  if (k >= 0) {
    RowSpan held = widened_[k];
    held.Add(cols);
    if (held == widened_[k]) return rows32_[k].data();
    cols = held;  // the row's span grew: widen the whole of it again
  } else {
    k = next_slot_;
    next_slot_ = (next_slot_ + 1) % kCachedRows;  // the oldest goes
    row_of_[k] = s;
  }
  widened_[k] = cols;
  const std::uint32_t* __restrict const row = src + static_cast<std::size_t>(s) * src_stride;
  std::uint32_t* __restrict const dst = rows32_[k].data();
  const int x0 = cols.begin, x1 = cols.end;
  if (a.luma.whole) {
    const int f = a.luma.whole;  // spans of whole source pixels
    WidenWhole(row + x0 / f, (x1 - x0) / f, f, dst + x0);
  } else if (a.luma.two_taps) {
    const Tap* const tp = a.luma.taps.data();
    for (int x = x0; x < x1; ++x) {
      const Tap t = tp[x];
      dst[x] = t.wa == 256 ? row[t.a] : Blend(row[t.a], row[t.b], t.wa);
    }
  } else {
    const std::uint32_t* const bg = a.cols.begin.data();
    for (int x = x0; x < x1; ++x) {
      std::uint32_t sums[4] = {0, 0, 0, 0};
      for (std::uint32_t i = bg[x]; i < bg[x + 1]; ++i) AddLanes(sums, row[a.cols.src[i]], a.cols.weight[i]);
      dst[x] = FromLanes(sums);
    }
  }
  return dst;
}

int FrameScaler::Scale32(const std::uint32_t* src, int src_w, int src_h, int src_stride, std::uint32_t* out,
                         int stride, const RowSpan* changed, RowSpan* written) {
  const Axes& a = AxesFor(src_w, src_h);
  const Coverage& rows = a.rows;
  std::fill(std::begin(row_of_), std::end(row_of_), -1);
  next_slot_ = 0;
  int count = 0;
  for (int y = 0; y < height_; ++y) {
    std::uint32_t* const dst = out + static_cast<std::size_t>(y) * stride;
    const std::uint32_t b = rows.begin[y], n = rows.begin[y + 1] - b;
    RowSpan need;  // source columns
    if (!changed)
      need = RowSpan::Whole(src_w);
    else
      for (std::uint32_t i = b; i < b + n; ++i) need.Add(changed[rows.src[i]]);
    if (written) written[y] = RowSpan{};
    if (need.empty()) continue;
    const RowSpan cols{a.reach_begin[need.begin], a.reach_end[need.end - 1]};
    if (written) written[y] = cols;
    ++count;
    const int x0 = cols.begin, w = cols.width();
    if (n == 1) {
      CopyRow(Widened(a, src, src_stride, rows.src[b], cols) + x0, w, dst + x0, stream_);
    } else if (n == 2) {
      const std::uint32_t* const r0 = Widened(a, src, src_stride, rows.src[b], cols);
      const std::uint32_t* const r1 = Widened(a, src, src_stride, rows.src[b + 1], cols);
      BlendRow(r0 + x0, r1 + x0, rows.weight[b], w, dst + x0, stream_);
    } else {
      lanes_.assign(static_cast<std::size_t>(w) * 4, 0u);
      std::uint32_t* const sums = lanes_.data();
      for (std::uint32_t i = b; i < b + n; ++i) {
        const std::uint32_t* const r = Widened(a, src, src_stride, rows.src[i], cols) + x0;
        for (int x = 0; x < w; ++x) AddLanes(sums + 4 * x, r[x], rows.weight[i]);
      }
      for (int x = 0; x < w; ++x) dst[x0 + x] = FromLanes(sums + 4 * x);
    }
  }
#if defined(__SSE2__)
  if (stream_) _mm_sfence();  // the streamed rows out before the display server is told
#endif
  return count;
}

}  // namespace hosts
