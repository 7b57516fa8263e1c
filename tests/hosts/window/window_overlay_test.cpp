// Text over the window's picture: drawn into a copy, never into the
// composed picture, and taken away again row for row.
#include "hosts/window/window_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace hosts {
namespace {

// A composed 320x200 picture of one colour a row.
Picture Clean() {
  Picture p;
  p.width = 320;
  p.height = 200;
  p.pixels.resize(320 * 200);
  for (int y = 0; y < 200; ++y) std::fill_n(p.pixels.begin() + y * 320, 320, 0xFF000000u | (y * 0x010203u));
  p.changed.assign(200, RowSpan::Whole(320));
  p.repaint = true;
  p.shown = true;
  return p;
}

// Whether `shown` is `clean` doubled, row by row.
std::vector<int> RowsDiffering(const Picture& clean, const Picture& shown) {
  std::vector<int> rows;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
      if (shown.pixels[y * shown.width + x] != clean.pixels[(y / 2) * clean.width + x / 2]) {
        rows.push_back(y);
        break;
      }
  return rows;
}

TEST(Overlay, NothingToDrawShowsTheCleanPictureItself) {
  Overlay overlay;
  Picture clean = Clean();
  bool switched = true;
  EXPECT_EQ(&overlay.Apply(clean, &switched), &clean);
  EXPECT_FALSE(switched);
}

TEST(Overlay, ANoticeGoesOverADoubledCopyAndLeavesNoTraceWhenItGoes) {
  Overlay overlay;
  Picture clean = Clean();
  const std::vector<std::uint32_t> before = clean.pixels;
  overlay.SetNotice("saved kambrel-0001.png");
  EXPECT_TRUE(overlay.dirty());
  bool switched = false;
  const Picture& shown = overlay.Apply(clean, &switched);
  EXPECT_TRUE(switched);
  EXPECT_NE(&shown, &clean);
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(shown.height, 400);
  EXPECT_TRUE(shown.repaint);
  EXPECT_EQ(clean.pixels, before);  // the composed picture is untouched
  const std::vector<int> rows = RowsDiffering(clean, shown);
  ASSERT_FALSE(rows.empty());
  EXPECT_GT(rows.front(), 400 - 60);  // a line at the bottom
  EXPECT_EQ(rows.back(), 400 - 13);
  EXPECT_FALSE(overlay.dirty());

  // A new frame changes columns 100-149 of row 10 only: only those columns
  // of its two rows are fresh, doubled, and the notice stays.
  clean.ClearChanges();
  std::fill_n(clean.pixels.begin() + 10 * 320 + 100, 50, 0xFFFFFFFFu);
  clean.changed[10] = {100, 150};
  const Picture& next = overlay.Apply(clean, &switched);
  EXPECT_FALSE(switched);
  std::vector<int> fresh;
  for (int y = 0; y < 400; ++y)
    if (!next.changed[y].empty() && (y < rows.front() || y > rows.back())) fresh.push_back(y);
  EXPECT_EQ(fresh, (std::vector<int>{20, 21}));
  EXPECT_EQ(next.changed[20], (RowSpan{200, 300}));
  EXPECT_EQ(next.changed[rows.front()], RowSpan::Whole(640)) << "under the notice: the whole row";
  EXPECT_EQ(RowsDiffering(clean, next), rows);

  // Gone: the clean picture again, drawn whole.
  overlay.SetNotice("");
  EXPECT_EQ(&overlay.Apply(clean, &switched), &clean);
  EXPECT_TRUE(switched);
}

TEST(Overlay, ThePanelSitsInTheMiddleAndAShorterNoticeRestoresWhatTheLongerCovered) {
  Overlay overlay;
  Picture clean = Clean();
  overlay.SetPanel({{"F1", "keys"}, {"F5", "pause"}});
  bool switched = false;
  const std::vector<int> panel = RowsDiffering(clean, overlay.Apply(clean, &switched));
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ(panel.front() + panel.back(), 399);  // centred
  EXPECT_EQ(panel.back() - panel.front() + 1, 2 * 16 + 16);  // two lines and their padding

  overlay.SetPanel({});
  overlay.SetNotice("a much longer notice than the next");
  const Picture& wide = overlay.Apply(clean, &switched);
  int wide_right = 0;
  for (int x = 0; x < 640; ++x)
    if (wide.pixels[380 * 640 + x] != clean.pixels[190 * 320 + x / 2]) wide_right = x;
  overlay.SetNotice("short");
  const Picture& narrow = overlay.Apply(clean, &switched);
  EXPECT_EQ(narrow.pixels[380 * 640 + wide_right], clean.pixels[190 * 320 + wide_right / 2]);
  const std::vector<int> rows = RowsDiffering(clean, narrow);
  EXPECT_GT(rows.front(), 300);  // the panel's rows are clean again
}

TEST(Overlay, OverATextModePictureItDrawsAtItsOwnSize) {
  Overlay overlay;
  Picture clean = Clean();
  clean.width = 640;
  clean.height = 400;
  clean.pixels.assign(640 * 400, 0xFF102030u);
  clean.changed.assign(400, RowSpan::Whole(640));
  overlay.SetNotice("paused");
  bool switched = false;
  const Picture& shown = overlay.Apply(clean, &switched);
  EXPECT_EQ(shown.width, 640);
  EXPECT_EQ(shown.height, 400);
  EXPECT_NE(shown.pixels, clean.pixels);
}

}  // namespace
}  // namespace hosts
