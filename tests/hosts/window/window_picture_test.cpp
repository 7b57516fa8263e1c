// The window's picture: which rows a new frame changes, its colours, and
// where the picture sits in the window.
#include "hosts/window/window_picture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace hosts {
namespace {

std::unique_ptr<pc::Frame> MakeFrame(int w, int h) {
  auto f = std::make_unique<pc::Frame>();
  f->width = static_cast<std::uint16_t>(w);
  f->height = static_cast<std::uint16_t>(h);
  f->border = 3;
  for (int i = 0; i < 768; ++i) f->palette[i] = static_cast<std::uint8_t>((i * 11) % 64);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f->pixels[y * w + x] = static_cast<std::uint8_t>(x + 3 * y);
  return f;
}

std::vector<int> ChangedRows(const Picture& p) {
  std::vector<int> rows;
  for (int y = 0; y < p.height; ++y)
    if (!p.changed[y].empty()) rows.push_back(y);
  return rows;
}

// Every pixel of the picture is its frame pixel's DAC colour.
void ExpectShows(const Picture& p, const pc::Frame& f) {
  ASSERT_EQ(p.width, f.width);
  ASSERT_EQ(p.height, f.height);
  for (int i = 0; i < f.width * f.height; ++i) ASSERT_EQ(p.pixels[i], ArgbOf(f.palette, f.pixels[i])) << i;
  EXPECT_EQ(p.border, ArgbOf(f.palette, f.border));
}

TEST(WindowPicture, DacColoursScaleAsTheFrameDumpsDo) {
  std::uint8_t dac[6] = {0, 32, 63, 63, 1, 62};
  EXPECT_EQ(ArgbOf(dac, 0), 0xFF0082FFu);  // (32*255+31)/63 = 130
  EXPECT_EQ(ArgbOf(dac, 1), 0xFFFF04FBu);
}

TEST(WindowPicture, OnlyRowsThatChangedAreConvertedAndFlagged) {
  auto f = MakeFrame(320, 200);
  PictureComposer composer;
  Picture p;
  ASSERT_TRUE(composer.Compose(*f, &p));
  EXPECT_TRUE(p.repaint);
  EXPECT_EQ(ChangedRows(p).size(), 200u);
  ExpectShows(p, *f);

  p.ClearChanges();
  EXPECT_FALSE(composer.Compose(*f, &p)) << "the same frame again";
  EXPECT_TRUE(ChangedRows(p).empty());
  EXPECT_FALSE(p.repaint);

  // One pixel in row 10, the last pixel of row 199: those rows only.
  f->pixels[10 * 320 + 5] ^= 1;
  f->pixels[199 * 320 + 319] ^= 2;
  ASSERT_TRUE(composer.Compose(*f, &p));
  EXPECT_EQ(ChangedRows(p), (std::vector<int>{10, 199}));
  ExpectShows(p, *f);

  EXPECT_EQ(p.changed[10], (RowSpan{5, 6}));
  EXPECT_EQ(p.changed[199], (RowSpan{319, 320}));

  // Frames that come before the picture is taken add up their rows and columns.
  f->pixels[50 * 320] ^= 1;
  f->pixels[10 * 320 + 40] ^= 1;
  ASSERT_TRUE(composer.Compose(*f, &p));
  EXPECT_EQ(ChangedRows(p), (std::vector<int>{10, 50, 199}));
  EXPECT_EQ(p.changed[10], (RowSpan{5, 41}));
  EXPECT_EQ(p.changed[50], (RowSpan{0, 1}));
  ExpectShows(p, *f);
}

// The columns of a row that changed, found from both ends eight bytes a step:
// every place of a first and a last difference in rows of the two widths.
TEST(WindowPicture, ChangedColumnsAreExactlyTheFirstToTheLastDifference) {
  for (const int w : {320, 640}) {
    auto f = MakeFrame(w, 2);
    PictureComposer composer;
    Picture p;
    composer.Compose(*f, &p);
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{
             {0, 0}, {0, w - 1}, {7, 8}, {8, 8}, {9, 200}, {w - 9, w - 2}, {w - 1, w - 1}, {100, 107}}) {
      p.ClearChanges();
      f->pixels[first] ^= 1;  // entries 1 to 3 apart have other colours
      f->pixels[last] ^= 2;
      ASSERT_TRUE(composer.Compose(*f, &p));
      EXPECT_EQ(p.changed[0], (RowSpan{static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last + 1)}))
          << w << ": " << first << ".." << last;
      EXPECT_TRUE(p.changed[1].empty());
      ExpectShows(p, *f);
    }
  }
}

TEST(WindowPicture, ColoursBorderAndSizeChangesRedrawWhatTheyMust) {
  auto f = MakeFrame(320, 200);
  PictureComposer composer;
  Picture p;
  composer.Compose(*f, &p);
  p.ClearChanges();

  // A colour: only the pixels that show it. Entry 200 is where x + 3y is
  // 200 + 256k: once in row 20 (x = 140), twice in row 50 (x = 50 and 306).
  f->palette[3 * 200 + 1] = 5;
  ASSERT_TRUE(composer.Compose(*f, &p));
  EXPECT_EQ(ChangedRows(p).size(), 200u);
  EXPECT_EQ(p.changed[0], (RowSpan{200, 201}));
  EXPECT_EQ(p.changed[20], (RowSpan{140, 141}));
  EXPECT_EQ(p.changed[50], (RowSpan{50, 307}));
  ExpectShows(p, *f);
  p.ClearChanges();

  // A colour written again as it was: nothing to draw.
  f->palette[3 * 200 + 1] = 5;
  EXPECT_FALSE(composer.Compose(*f, &p));

  f->border = 9;  // the border: a new colour, the picture stays
  ASSERT_TRUE(composer.Compose(*f, &p));
  EXPECT_FALSE(p.repaint);
  EXPECT_TRUE(ChangedRows(p).empty());
  ExpectShows(p, *f);
  p.ClearChanges();

  auto text = MakeFrame(640, 400);  // a mode change: a new size, all of it
  ASSERT_TRUE(composer.Compose(*text, &p));
  EXPECT_TRUE(p.repaint);
  EXPECT_EQ(ChangedRows(p).size(), 400u);
  ExpectShows(p, *text);
}

TEST(WindowPicture, TheComposerKeepsTheNewestFrameWhole) {
  PictureComposer composer;
  Picture p;
  EXPECT_EQ(composer.last(), nullptr);
  auto f = MakeFrame(320, 200);
  composer.Compose(*f, &p);
  f->pixels[7 * 320 + 300] ^= 0x55;  // a changed row, a changed colour and border
  f->palette[5] = 60;
  f->border = 11;
  composer.Compose(*f, &p);
  auto text = MakeFrame(640, 400);
  for (const pc::Frame* want : {f.get(), text.get()}) {
    if (want == text.get()) composer.Compose(*text, &p);
    const pc::Frame* kept = composer.last();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->width, want->width);
    EXPECT_EQ(kept->height, want->height);
    EXPECT_EQ(kept->border, want->border);
    EXPECT_EQ(std::memcmp(kept->palette, want->palette, sizeof want->palette), 0);
    EXPECT_EQ(std::memcmp(kept->pixels, want->pixels, static_cast<std::size_t>(want->width) * want->height), 0);
  }
}

TEST(WindowPicture, LayoutIsTheLargest4To3PictureWithItsBorderCentred) {
  struct Case {
    int out_w, out_h;
    PictureRect want;
  };
  for (const Case& c : std::vector<Case>{{984, 744, {12, 12, 960, 720, 12}},       // --scale 3
                                         {1920, 1080, {264, 18, 1392, 1044, 17}},  // wide: black left and right
                                         {660, 1000, {8, 258, 644, 483, 8}},       // tall
                                         {324, 244, {4, 3, 316, 237, 3}}}) {       // the smallest window
    const PictureRect r = Layout(c.out_w, c.out_h);
    EXPECT_EQ(r.x, c.want.x) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.y, c.want.y) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.w, c.want.w) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.h, c.want.h) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.border, c.want.border) << c.out_w << "x" << c.out_h;
    EXPECT_EQ(r.w * 3, r.h * 4);
  }
}

// With the x-ray panel: 16:9 in whole steps, the picture 4:3 at the left
// and the panel a quarter at the right, meeting without a gap.
TEST(WindowPicture, TheWideLayoutSplitsIntoAPictureAndAPanel) {
  struct Case {
    int out_w, out_h;
    PictureRect left, right;
  };
  for (const Case& c : std::vector<Case>{{1304, 744, {12, 12, 960, 720, 12}, {972, 12, 320, 720, 12}},  // --scale 3, F2
                                         {1920, 1080, {32, 18, 1392, 1044, 17}, {1424, 18, 464, 1044, 17}}}) {
    const PictureRect r = Layout(c.out_w, c.out_h, true);
    EXPECT_EQ(r.w * 9, r.h * 16) << c.out_w;
    for (const auto& [got, want] : {std::pair{LeftPart(r), c.left}, std::pair{RightPart(r), c.right}}) {
      EXPECT_EQ(got.x, want.x) << c.out_w;
      EXPECT_EQ(got.y, want.y) << c.out_w;
      EXPECT_EQ(got.w, want.w) << c.out_w;
      EXPECT_EQ(got.h, want.h) << c.out_w;
      EXPECT_EQ(got.border, want.border) << c.out_w;
    }
    EXPECT_EQ(LeftPart(r).w * 3, LeftPart(r).h * 4);
  }
}

}  // namespace
}  // namespace hosts
