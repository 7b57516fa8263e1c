// Frames to the recorder's YUV and the screenshot's RGB at 4:3.
#include "hosts/picture/frame_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace hosts {
namespace {

// Builds a w×h frame with palette channels kept in 0..63 and pixel indices that change with both x
// and y (x*13+y*29, wrapped to a byte), so a shifted or mis-strided read gives visibly wrong
// colours.
std::unique_ptr<pc::Frame> MakeFrame(int w, int h) {
  auto f = std::make_unique<pc::Frame>();
  f->width = static_cast<std::uint16_t>(w);
  f->height = static_cast<std::uint16_t>(h);
  f->border = 0;
  for (int i = 0; i < 256; ++i) {
    f->palette[3 * i] = static_cast<std::uint8_t>(i % 64);
    f->palette[3 * i + 1] = static_cast<std::uint8_t>((i * 7) % 64);
    f->palette[3 * i + 2] = static_cast<std::uint8_t>(63 - i % 64);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->pixels[y * w + x] = static_cast<std::uint8_t>(x * 13 + y * 29);
  return f;
}

// YuvOf takes 6-bit channels (0..63): black must give luma 16 and full white (63,63,63) luma 235,
// both with neutral chroma 128.
TEST(FrameScaler, Bt709LimitedRangeColours) {
  struct Case {
    int r, g, b;
    int y, u, v;
  };
  for (const Case& c : std::vector<Case>{{0, 0, 0, 16, 128, 128},
                                         {63, 63, 63, 235, 128, 128},
                                         {63, 0, 0, 63, 102, 240},
                                         {0, 63, 0, 173, 42, 26},
                                         {0, 0, 63, 32, 240, 118}}) {
    std::uint8_t y, u, v;
    FrameScaler::YuvOf(c.r, c.g, c.b, &y, &u, &v);
    EXPECT_EQ(y, c.y) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(u, c.u) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
  }
}

// Cover lists its entries flat: entries begin[i] up to begin[i+1] of src and weight belong to
// output i, so begin holds one more index than there are outputs (out/span).
TEST(FrameScaler, CoverageSharesAddUpAndFollowTheArea) {
  struct Case {
    int in, out, span;
  };
  for (const Case& c : std::vector<Case>{{320, 1600, 1}, {200, 1200, 1}, {640, 1600, 1}, {400, 1200, 2},
                                         {320, 1600, 2}, {640, 640, 1}, {400, 480, 1}, {640, 320, 1}, {400, 240, 2}}) {
    const FrameScaler::Coverage cover = FrameScaler::Cover(c.in, c.out, c.span);
    ASSERT_EQ(static_cast<int>(cover.begin.size()), c.out / c.span + 1);
    // Each source pixel's total weight, counted in whole outputs.
    std::vector<double> used(static_cast<std::size_t>(c.in), 0);
    for (int i = 0; i + 1 < static_cast<int>(cover.begin.size()); ++i) {
      int sum = 0;
      for (std::uint32_t e = cover.begin[i]; e < cover.begin[i + 1]; ++e) {
        sum += cover.weight[e];
        used[cover.src[e]] += cover.weight[e] / 256.0;
      }
      // Weights are in 256ths and must total exactly 256 per output, so rounding never brightens
      // or darkens an output.
      EXPECT_EQ(sum, 256) << c.in << "->" << c.out << " at " << i;
    }
    // Every source pixel carries its own area: out/in/span outputs' worth.
    for (double u : used) EXPECT_NEAR(u, static_cast<double>(c.out) / c.in / c.span, 0.02) << c.in << "->" << c.out;
  }
}

TEST(FrameScaler, GraphicsBecomeSharp5x6Blocks) {
  auto f = MakeFrame(320, 200);
  // 320x200 into 1600x1200 is exactly 5 columns and 6 rows per source pixel, so every luma sample
  // must be its source pixel's colour with no blending.
  FrameScaler scaler(1600, 1200);
  std::vector<std::uint8_t> y(1600 * 1200), u(800 * 600), v(800 * 600);
  scaler.ToYuv420(*f, y.data(), u.data(), v.data());
  for (int oy = 0; oy < 1200; ++oy) {
    for (int ox = 0; ox < 1600; ++ox) {
      // The source pixel under output (ox, oy).
      const int idx = f->pixels[(oy / 6) * 320 + ox / 5];
      std::uint8_t ey, eu, ev;
      FrameScaler::YuvOf(f->palette[3 * idx], f->palette[3 * idx + 1], f->palette[3 * idx + 2], &ey, &eu, &ev);
      ASSERT_EQ(y[oy * 1600 + ox], ey) << ox << "," << oy;
      // A chroma sample whose two columns lie in one source pixel is that pixel's.
      if (ox % 2 == 0 && ox / 5 == (ox + 1) / 5 && oy % 2 == 0) {
        // Chroma is at half resolution. With 6 output rows per source row a chroma row pair never
        // straddles two source rows, so only columns need the check: ox=4 pairs columns 4 and 5,
        // which fall in source columns 0 and 1 and are skipped.
        ASSERT_EQ(u[(oy / 2) * 800 + ox / 2], eu) << ox << "," << oy;
        ASSERT_EQ(v[(oy / 2) * 800 + ox / 2], ev) << ox << "," << oy;
      }
    }
  }
}

TEST(FrameScaler, TextColumnsOf2Point5BlendOnlyAtTheSeam) {
  auto f = MakeFrame(640, 400);
  // 640 columns into 1600 is 2.5 outputs per source column, so each pair of source columns fills 5
  // outputs; rows are exactly 3 to 1.
  FrameScaler scaler(1600, 1200);
  std::vector<std::uint8_t> rgb(1600 * 1200 * 3);
  scaler.ToRgb(*f, rgb.data());
  // Widens a 6-bit palette value to 8 bits, rounding to nearest: 63 gives (63*255+31)/63 = 255,
  // and 1 gives 286/63 = 4.
  auto channel = [&](int idx, int c) { return (f->palette[3 * idx + c] * 255 + 31) / 63; };
  // A step of 7 rows passes through all three row phases of the 3-to-1 scaling, because 7 mod 3 is
  // 1.
  for (int oy = 0; oy < 1200; oy += 7) {
    const std::uint8_t* src = f->pixels + (oy / 3) * 640;
    for (int ox = 0; ox < 1600; ++ox) {
      const int pair = ox / 5, at = ox % 5;  // 5 outputs for 2 sources: a a (a+b)/2 b b
      const int a = src[2 * pair], b = src[2 * pair + 1];
      for (int c = 0; c < 3; ++c) {
        const int got = rgb[(oy * 1600 + ox) * 3 + c];
        const int want = at < 2 ? channel(a, c) : at > 2 ? channel(b, c) : (channel(a, c) + channel(b, c) + 1) / 2;
        // Only the seam output, half of each source, may be off by one from rounding; the other
        // four must match exactly.
        ASSERT_NEAR(got, want, at == 2 ? 1 : 0) << ox << "," << oy << " c" << c;
      }
    }
  }
}

TEST(FrameScaler, SmallerSizesAverageTheArea) {
  // A 640x400 checkerboard of black and white at 320x240: every pixel is grey.
  auto f = MakeFrame(640, 400);
  // Palette entry 0 is black and every other entry white; the pixels alternate between 0 and 1 in
  // both directions.
  for (int i = 0; i < 768; ++i) f->palette[i] = i < 3 ? 0 : 63;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) f->pixels[y * 640 + x] = static_cast<std::uint8_t>((x + y) & 1);
  // Each output covers 2 source columns and 5/3 source rows.
  FrameScaler scaler(320, 240);
  std::vector<std::uint8_t> y(320 * 240), u(160 * 120), v(160 * 120);
  scaler.ToYuv420(*f, y.data(), u.data(), v.data());
  // Luma must sit near the midpoint of 16 and 235 (125); the tolerance of 3 lets the partly
  // covered rows of each 5/3 span tip the black and white balance slightly.
  for (std::size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y[i], (16 + 235) / 2, 3) << i;
  // Grey carries no colour, so chroma is exactly neutral.
  for (std::size_t i = 0; i < u.size(); ++i) ASSERT_EQ(u[i], 128);
}

// A frame's pixels through `lut`, as the window's picture holds them.
std::vector<std::uint32_t> Pixels32(const pc::Frame& f, const std::vector<std::uint32_t>& lut) {
  // One 32-bit value per source pixel, with a row stride equal to the width.
  std::vector<std::uint32_t> out(static_cast<std::size_t>(f.width) * f.height);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = lut[f.pixels[i]];
  return out;
}

TEST(FrameScaler, WindowPixelsMatchTheRgbPictureAndOnlyChangedRowsAreWritten) {
  struct Case {
    int src_w, src_h, out_w, out_h;
  };
  // Integer, fractional and shrinking ratios; for example 320 into 1000 is 3.125 outputs per
  // source column.
  for (const Case& c : std::vector<Case>{{320, 200, 640, 480}, {320, 200, 960, 720}, {320, 200, 1600, 1200},
                                         {640, 400, 640, 480}, {640, 400, 320, 240}, {320, 200, 1000, 750}}) {
    auto a = MakeFrame(c.src_w, c.src_h);
    FrameScaler scaler(c.out_w, c.out_h);
    std::vector<std::uint32_t> lut(256), pixels(static_cast<std::size_t>(c.out_w) * c.out_h);
    for (int i = 0; i < 256; ++i) {
      const auto ch = [&](int k) { return static_cast<std::uint32_t>((a->palette[3 * i + k] * 255 + 31) / 63); };
      // Opaque ARGB with the same 6-to-8-bit rounding as the RGB picture, so both paths can be
      // compared bit for bit.
      lut[i] = 0xFF000000u | ch(0) << 16 | ch(1) << 8 | ch(2);
    }
    std::vector<std::uint8_t> rgb(pixels.size() * 3);
    scaler.ToRgb(*a, rgb.data());
    // With no change list Scale32 draws the whole picture and returns the number of output rows it
    // wrote.
    EXPECT_EQ(scaler.Scale32(Pixels32(*a, lut).data(), c.src_w, c.src_h, c.src_w, pixels.data(), c.out_w), c.out_h);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      const std::uint32_t want = 0xFF000000u | rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
      ASSERT_EQ(pixels[i], want) << c.src_w << "->" << c.out_w << " at " << i;
    }
    // Frame b differs from a in rows 10 and 11 only: drawing b over a with
    // those rows given gives b, and writes only the rows that show them.
    auto b = MakeFrame(c.src_w, c.src_h);
    for (int x = 0; x < c.src_w; ++x) b->pixels[10 * c.src_w + x] = b->pixels[11 * c.src_w + x] = 7;
    // changed holds a column span for each source row, empty where nothing changed; written
    // receives the output columns drawn in each output row.
    std::vector<RowSpan> changed(c.src_h), written(c.out_h);
    changed[10] = changed[11] = RowSpan::Whole(c.src_w);
    const int rows = scaler.Scale32(Pixels32(*b, lut).data(), c.src_w, c.src_h, c.src_w, pixels.data(), c.out_w,
                                   changed.data(), written.data());
    std::vector<std::uint32_t> full(pixels.size());
    // A separate scaler draws b whole, and the partial draw over a must reach the same pixels.
    FrameScaler(c.out_w, c.out_h).Scale32(Pixels32(*b, lut).data(), c.src_w, c.src_h, c.src_w, full.data(), c.out_w);
    EXPECT_EQ(pixels, full) << c.src_w << "->" << c.out_w;
    // Source rows 10 and 11 reach output rows from 10*out_h/src_h up to ceil(12*out_h/src_h); for
    // 200 into 480 that is rows 24 to 29, five rows, with one row of slack for the filter's reach.
    const int expected_rows = static_cast<int>(std::ceil(12.0 * c.out_h / c.src_h)) - 10 * c.out_h / c.src_h;
    EXPECT_NEAR(rows, expected_rows, 1) << c.src_w << "->" << c.out_w;
    // The return value counts exactly the output rows that got a non-empty written span.
    EXPECT_EQ(std::count_if(written.begin(), written.end(), [](RowSpan r) { return !r.empty(); }), rows);

    // Then a few columns of rows 30 and 31 (a moving object): the same
    // pixels as drawing all of it, and only the output columns that show them.
    auto d = MakeFrame(c.src_w, c.src_h);
    // d starts as b, so it differs from what was last drawn only in rows 30 and 31.
    std::memcpy(d->pixels, b->pixels, static_cast<std::size_t>(c.src_w) * c.src_h);
    // Row 30 changes columns 101 to 116 and row 31 columns 104 to 119, matching the end-exclusive
    // spans passed in changed.
    for (int x = 101; x < 117; ++x) d->pixels[30 * c.src_w + x] = d->pixels[31 * c.src_w + x + 3] = 200;
    std::fill(changed.begin(), changed.end(), RowSpan{});
    changed[30] = {101, 117};
    changed[31] = {104, 120};
    scaler.Scale32(Pixels32(*d, lut).data(), c.src_w, c.src_h, c.src_w, pixels.data(), c.out_w, changed.data(),
                   written.data());
    FrameScaler(c.out_w, c.out_h).Scale32(Pixels32(*d, lut).data(), c.src_w, c.src_h, c.src_w, full.data(), c.out_w);
    EXPECT_EQ(pixels, full) << c.src_w << "->" << c.out_w;
    // lo and hi bound the output columns covered by source columns 101 to 119; for 320 into 640
    // that is 202 to 240, and each written span may reach one column past either end.
    const int lo = 101 * c.out_w / c.src_w, hi = (120 * c.out_w + c.src_w - 1) / c.src_w;
    for (int y = 0; y < c.out_h; ++y) {
      if (written[y].empty()) continue;
      EXPECT_GE(written[y].begin, lo - 1) << c.src_w << "->" << c.out_w << " row " << y;
      EXPECT_LE(written[y].end, hi + 1) << c.src_w << "->" << c.out_w << " row " << y;
    }

    // A wide change from an odd column, written past the cache as for a
    // window (from the first 16-byte boundary): the same pixels again.
    for (int x = 33; x < c.src_w - 7; ++x) d->pixels[40 * c.src_w + x] = static_cast<std::uint8_t>(x);
    std::fill(changed.begin(), changed.end(), RowSpan{});
    // Row 40 changes from the odd column 33 up to src_w-7.
    changed[40] = {33, static_cast<std::uint16_t>(c.src_w - 7)};
    // From here on the scaler writes as for an output read elsewhere; the pixels must still equal
    // a full draw.
    scaler.SetOutputReadElsewhere(true);
    scaler.Scale32(Pixels32(*d, lut).data(), c.src_w, c.src_h, c.src_w, pixels.data(), c.out_w, changed.data(),
                   written.data());
    FrameScaler(c.out_w, c.out_h).Scale32(Pixels32(*d, lut).data(), c.src_w, c.src_h, c.src_w, full.data(), c.out_w);
    EXPECT_EQ(pixels, full) << c.src_w << "->" << c.out_w;
  }
}

}  // namespace
}  // namespace hosts
