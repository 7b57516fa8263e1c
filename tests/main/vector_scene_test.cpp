// The three vector scenes and the opening logo, run in-process: extents over
// long runs, the first frames, keys in each phase, the palettes and trail,
// the heap on every way out, and golden frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "graphics/mode.h"
#include "graphics/pixels.h"
#include "main/logo_spin.h"
#include "graphics/timer_fade.h"
#include "main/vector_scene1.h"
#include "main/vector_scene2.h"
#include "main/vector_scene3.h"
#include "main/working_palette.h"
#include "dos/heap.h"
#include "dos/keyboard.h"
#include "pc/machine.h"
#include "tests/support/vector_harness.h"

using diamond::DiamondScene;
using logo::LogoSpinScene;
using star_ball::StarBallScene;
using vessel::VesselScene;

namespace {

using vector_test::FrameHash;
using vector_test::SceneMachine;
using vector_test::Shot;

using dos::kEsc;

struct Extents {
  int min_x = std::numeric_limits<int>::max(), max_x = std::numeric_limits<int>::min();
  int min_y = std::numeric_limits<int>::max(), max_y = std::numeric_limits<int>::min();
  template <typename Scene>
  void Take(const Scene& s, int vertices) {
    for (int i = 1; i <= vertices; ++i) {
      min_x = std::min<int>(min_x, s.screen_x(i));
      max_x = std::max<int>(max_x, s.screen_x(i));
      min_y = std::min<int>(min_y, s.screen_y(i));
      max_y = std::max<int>(max_y, s.screen_y(i));
    }
  }
};

// Presses `key` once from the timer tick, in the chosen phase of a scene that
// falls from white to a palette whose entry 0 is black and flashes out again.
class PhaseKey {
 public:
  enum Phase { kFadeIn, kFadeOut };
  PhaseKey(SceneMachine& pc, Phase phase, std::uint8_t key) {
    pc.Watch([this, &pc, phase, key] {
      const std::uint8_t red0 = pc.dac()[0];
      if (red0 == 0) bottom_ = true;
      const bool now = phase == kFadeIn ? red0 < 63 && !bottom_ : bottom_ && red0 > 0;
      if (now && !pressed_) {
        pc.Press(key);
        pressed_ = true;
      }
    });
  }
  bool pressed() const { return pressed_; }

 private:
  bool bottom_ = false, pressed_ = false;
};

// Top row holding colour `c` on the screen, or -1.
int TopRowOf(std::uint8_t c) {
  const graphics::FrameBuffer& s = graphics::Screen();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if (s.pixels[320 * y + x] == c) return y;
  return -1;
}

class VectorSceneTest : public ::testing::Test {
 protected:
  void SetUp() override { pc_.WhiteScreen(); }
  SceneMachine pc_;
};

// --- VectorScene1: the diamond -------------------------------------------------

TEST_F(VectorSceneTest, DiamondStaysInsideItsExtentsOverAFullRun) {
  DiamondScene s;
  Extents e;
  for (int f = 0; f < DiamondScene::kLastFrame; ++f) {
    s.DrawSceneFrame();
    e.Take(s, DiamondScene::kVertices);
    s.Turn();
  }
  EXPECT_EQ(e.min_x, 68);
  EXPECT_EQ(e.max_x, 250);
  EXPECT_EQ(e.min_y, 17);
  EXPECT_EQ(e.max_y, 181);
}

TEST_F(VectorSceneTest, DiamondFirstFrameIsTheUnturnedModelAtATenth) {
  DiamondScene s;
  s.DrawSceneFrame();
  EXPECT_EQ(s.counter(), 1);
  EXPECT_DOUBLE_EQ(s.zoom(), (1.2 + 0.2 * std::sin(0.15) + 0.3 * std::sin(0.09)) / 12.5);
  EXPECT_NEAR(s.zoom(), 0.1005, 0.00005);
  EXPECT_EQ(s.screen_x(9), 154);  // (-55, 0, 0): Trunc(-5.53) + 159
  EXPECT_EQ(s.screen_y(9), 99);
  EXPECT_EQ(s.screen_y(1), 95);   // (0, 40, -30): 99 - Trunc(4.02)
  EXPECT_EQ(s.screen_x(13), 159);  // the apex faces the viewer
  EXPECT_EQ(s.screen_y(13), 99);
  // Zoom-in ends in frame 24 at full size, shrink begins after frame 400.
  for (int f = 2; f <= 24; ++f) s.Turn(), s.DrawSceneFrame();
  const double a1 = 24 * 0.15, a2 = 24 * 0.09;
  EXPECT_NEAR(s.zoom(), 0.3 * std::sin(a2) + 0.2 * std::sin(a1) + 1.2, 1e-12);
}

TEST_F(VectorSceneTest, DiamondCaptionStandsThenScrollsFromFrame102) {
  DiamondScene s;
  // Written into text rows 3, 5, 7, 9 in colour 64, under the white palette.
  const graphics::FrameBuffer& screen = graphics::Screen();
  for (int y = 0; y < 200; ++y) {
    int ink = 0;
    for (int x = 0; x < 320; ++x) ink += screen.pixels[320 * y + x] == 64;
    const bool in_line = (y >= 48 && y < 64) || (y >= 80 && y < 96) || (y >= 112 && y < 128) || (y >= 144 && y < 160);
    if (!in_line) {
      EXPECT_EQ(ink, 0) << "row " << y;
    }
  }
  const int top = TopRowOf(64);
  ASSERT_GE(top, 48);
  ASSERT_LT(top, 64);
  for (int f = 1; f <= 101; ++f) s.DrawSceneFrame(), s.Turn();
  EXPECT_EQ(TopRowOf(64), top);
  s.DrawSceneFrame();  // frame 102
  EXPECT_EQ(TopRowOf(64), top - 1);
  s.Turn();
  s.DrawSceneFrame();
  EXPECT_EQ(TopRowOf(64), top - 2);
}

TEST_F(VectorSceneTest, DiamondPaletteKeepsTheCardsMiddleEntries) {
  graphics::Palette& p = kambrel::WorkingPalette();
  for (int k = 0; k < 768; ++k) p[k] = static_cast<std::uint8_t>(k % 61);  // what a card left
  const graphics::Palette before = p;
  DiamondScene s;
  for (int k = 3 * 65; k < 3 * 128; ++k) EXPECT_EQ(p[k], before[k]) << "component " << k;
  const std::uint8_t expect[][4] = {
      {0, 0, 0, 0}, {32, 31, 0, 31}, {63, 62, 0, 62},  // black to magenta
      {64, 63, 63, 63},                                // the caption
      {128, 0, 0, 0}, {191, 52, 52, 52}, {255, 62, 62, 62}};
  for (const auto& e : expect)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(p[3 * e[0] + c], e[1 + c]) << "entry " << int(e[0]);
}

TEST_F(VectorSceneTest, DiamondRunsFourHundredFourteenFramesThenFlashesOut) {
  const std::uint32_t free_before = dos::MemAvail();
  DiamondScene s;
  EXPECT_EQ(dos::MemAvail(), free_before - 2 * 64000);
  s.Run();
  const auto& ph = s.phase_frames();
  EXPECT_GT(ph.fade_in, 0);
  EXPECT_EQ(ph.main, std::max(1, DiamondScene::kLastFrame - ph.fade_in));
  EXPECT_GT(ph.fade_out, 0);
  EXPECT_EQ(s.counter(), ph.fade_in + ph.main + ph.fade_out);
  for (int k = 0; k < 768; ++k) ASSERT_EQ(pc_.dac()[k], 63) << "component " << k;
}

TEST_F(VectorSceneTest, DiamondActsOnEscFromTheFadeInInTheFirstMainPass) {
  PhaseKey key(pc_, PhaseKey::kFadeIn, kEsc);
  DiamondScene s;
  s.Run();
  ASSERT_TRUE(key.pressed());
  EXPECT_EQ(s.phase_frames().main, 1);
  EXPECT_FALSE(pc_.KeyQueued());
}

TEST_F(VectorSceneTest, DiamondLeavesAKeyFromTheFadeOutForTheNextScene) {
  PhaseKey key(pc_, PhaseKey::kFadeOut, 'n');
  DiamondScene s;
  s.Run();
  ASSERT_TRUE(key.pressed());
  EXPECT_EQ(s.phase_frames().main, std::max(1, DiamondScene::kLastFrame - s.phase_frames().fade_in));
  std::uint8_t code = 0;
  ASSERT_TRUE(pc_.keys().Pop(&code));
  EXPECT_EQ(code, 'n');
}

TEST_F(VectorSceneTest, DiamondGoldenFrame) {
  DiamondScene s;
  for (int f = 1; f < 150; ++f) s.DrawSceneFrame(), s.Turn();
  s.DrawSceneFrame();
  Shot("diamond_150", graphics::Screen(), kambrel::WorkingPalette());
  EXPECT_EQ(FrameHash(graphics::Screen()), 16273473579569340930u);
}

// --- VectorScene2: the vessel ----------------------------------------------------

TEST_F(VectorSceneTest, VesselStaysInsideItsExtentsAndNearlyTouchesTheTop) {
  VesselScene s;
  Extents e;
  int top_of_19 = 200;
  for (int f = 0; f < 2000; ++f) {
    s.DrawSceneFrame();
    e.Take(s, VesselScene::kVertices);
    top_of_19 = std::min<int>(top_of_19, s.screen_y(19));
    s.Turn();
  }
  EXPECT_EQ(e.min_x, 73);
  EXPECT_EQ(e.max_x, 257);
  EXPECT_EQ(e.min_y, 0);
  EXPECT_EQ(e.max_y, 181);
  EXPECT_LE(top_of_19, 1);  // the high point of the slanted rim
  EXPECT_EQ(e.min_y, top_of_19);
}

TEST_F(VectorSceneTest, VesselClearsAndCopiesOnlyTheTwoBoxes) {
  VesselScene s;
  s.DrawSceneFrame();
  const VesselScene::Box first = s.dirty();
  EXPECT_EQ(first.x1, 0);
  EXPECT_EQ(first.y1, 0);
  EXPECT_EQ(first.x2, 319);
  EXPECT_EQ(first.y2, 199);
  auto before = std::make_unique<graphics::FrameBuffer>();
  for (int f = 2; f <= 600; ++f) {
    const VesselScene::Box previous = s.box();
    s.Turn();
    *before = graphics::Screen();
    s.DrawSceneFrame();
    const VesselScene::Box& b = s.box();
    const VesselScene::Box& d = s.dirty();
    ASSERT_EQ(d.x1, std::min(previous.x1, b.x1));
    ASSERT_EQ(d.y1, std::min(previous.y1, b.y1));
    ASSERT_EQ(d.x2, std::max(previous.x2, b.x2));
    ASSERT_EQ(d.y2, std::max(previous.y2, b.y2));
    ASSERT_LE(d.x2 - d.x1 + 1, 185);
    ASSERT_LE(d.y2 - d.y1 + 1, 182);
    // Nothing of the last frame's object is left outside this frame's box, and
    // nothing outside the copied bytes changed. The copied width is even.
    const int right = d.x1 + 2 * ((d.x2 - d.x1) / 2 + 1) - 1;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t c = graphics::Screen().pixels[320 * y + x];
        const bool in_box = x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
        const bool copied = x >= d.x1 && x <= right && y >= d.y1 && y <= d.y2;
        if (!in_box) {
          ASSERT_EQ(c, 0) << "frame " << f << " left a pixel at " << x << "," << y;
        }
        if (!copied) {
          ASSERT_EQ(c, before->pixels[320 * y + x]) << "frame " << f << " at " << x << "," << y;
        }
        // Face shades 1..63 and the yellow marks 129..191; nothing else is drawn.
        ASSERT_TRUE(c < 64 || (c > 128 && c < 192)) << "colour " << int(c);
      }
  }
}

TEST_F(VectorSceneTest, VesselEscFromTheFadeInAndKeysInTheFadeOut) {
  {
    PhaseKey key(pc_, PhaseKey::kFadeIn, kEsc);
    VesselScene s;
    s.Run();
    ASSERT_TRUE(key.pressed());
    EXPECT_EQ(s.phase_frames().main, 1);
  }
  pc_.WhiteScreen();
  {
    PhaseKey key(pc_, PhaseKey::kFadeOut, 'v');
    VesselScene s;
    s.Run();
    ASSERT_TRUE(key.pressed());
    // 414 frames, or one main pass when the fade-in alone took that many.
    EXPECT_EQ(s.phase_frames().main, std::max(1, VesselScene::kLastFrame - s.phase_frames().fade_in));
    EXPECT_FALSE(pc_.KeyQueued());  // read in the fade-out and dropped
  }
}

TEST_F(VectorSceneTest, VesselGoldenFrame) {
  VesselScene s;
  for (int f = 1; f < 300; ++f) s.DrawSceneFrame(), s.Turn();
  s.DrawSceneFrame();
  Shot("vessel_300", graphics::Screen(), kambrel::WorkingPalette());
  EXPECT_EQ(FrameHash(graphics::Screen()), 9811474441020281502u);
}

// --- VectorScene3: the ball of stars -----------------------------------------------

TEST_F(VectorSceneTest, StarBallStaysInsideItsExtentsAndRestsOnTheBottomRow) {
  StarBallScene s;
  Extents e;
  int low = 1000, high = 0;
  for (int f = 0; f < 5000; ++f) {
    s.DrawSceneFrame();
    e.Take(s, StarBallScene::kVertices);
    const int h = s.centre_row();
    low = std::min(low, h);
    high = std::max(high, h);
    if (h > 139)
      ASSERT_DOUBLE_EQ(s.squash(), 1 - (h - 139) / 60.0);
    else
      ASSERT_EQ(s.squash(), 1.0);
    s.Turn();
  }
  EXPECT_EQ(e.min_x, 99);
  EXPECT_EQ(e.max_x, 219);
  EXPECT_GE(e.min_y, 19);
  EXPECT_LE(e.min_y, 20);
  // Squashed, its lowest point stays on the bottom rows: 199 only for a vertex
  // exactly at the sphere's bottom, so 198 is as low as the stars come here.
  EXPECT_LE(e.max_y, 199);
  EXPECT_GE(e.max_y, 198);
  EXPECT_EQ(low, 79);
  EXPECT_EQ(high, 159);
}

TEST_F(VectorSceneTest, StarBallSquashIsTwoThirdsAtTheBottom) {
  StarBallScene s;
  bool seen = false;
  for (int f = 0; f < 100 && !seen; ++f) {
    s.DrawSceneFrame();
    if (s.centre_row() == 159) {
      EXPECT_NEAR(s.squash(), 2.0 / 3, 1e-15);
      seen = true;
    }
    s.Turn();
  }
  EXPECT_TRUE(seen);
}

TEST_F(VectorSceneTest, StarBallDrawsStarsOverTheBands) {
  StarBallScene s;
  EXPECT_NE(&graphics::TargetFrame(), &graphics::Screen()) << "it draws into its own frame";
  s.DrawSceneFrame();
  int far = 0, near = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t c = graphics::Screen().pixels[320 * y + x];
      far += c == 1;
      near += c == 2;
      if (c > 2) {
        ASSERT_EQ(c, 64 + y / 4) << "band colour at " << x << "," << y;
      }
    }
  EXPECT_GT(far, 0);
  EXPECT_GT(near, far);  // the near half covers the far half where they overlap
  Shot("star_ball_1", graphics::Screen(), kambrel::WorkingPalette());
}

TEST_F(VectorSceneTest, StarBallIgnoresOtherKeysAndEndsOnEsc) {
  int after_bottom = 0;
  pc_.Watch([&] {
    if (pc_.dac()[0] == 0) ++after_bottom;
    if (after_bottom >= 3 && after_bottom < 13) pc_.Press('x');  // held down for half a second
    if (after_bottom == 14) pc_.Press(kEsc), ++after_bottom;
  });
  {
    StarBallScene s;
    s.Run();
    EXPECT_GE(after_bottom, 14);
    // Had an x ended the main phase, the later ones and the Esc would still be queued.
    EXPECT_FALSE(pc_.KeyQueued());
  }
  EXPECT_EQ(&graphics::TargetFrame(), &graphics::Screen());  // the library draws on the screen again
}

TEST_F(VectorSceneTest, StarBallEscFromTheFadeInAndAKeyLeftFromTheFadeOut) {
  {
    PhaseKey esc(pc_, PhaseKey::kFadeIn, kEsc);
    StarBallScene s;
    s.Run();
    ASSERT_TRUE(esc.pressed());
    EXPECT_EQ(s.phase_frames().main, 1);
    EXPECT_FALSE(pc_.KeyQueued());
  }

  pc_.WhiteScreen();
  int after_bottom = 0;
  bool pressed_n = false;
  pc_.Watch([&] {
    const std::uint8_t red0 = pc_.dac()[0];
    if (red0 == 0) ++after_bottom;
    if (after_bottom == 3) pc_.Press(kEsc), ++after_bottom;
    if (after_bottom > 3 && red0 > 0 && !pressed_n) pc_.Press('n'), pressed_n = true;
  });
  StarBallScene t;
  t.Run();
  ASSERT_TRUE(pressed_n);
  std::uint8_t code = 0;
  ASSERT_TRUE(pc_.keys().Pop(&code));
  EXPECT_EQ(code, 'n');
}

TEST_F(VectorSceneTest, StarBallGoldenFrame) {
  StarBallScene s;
  for (int f = 1; f < 60; ++f) s.DrawSceneFrame(), s.Turn();
  s.DrawSceneFrame();
  Shot("star_ball_60", graphics::Screen(), kambrel::WorkingPalette());
  EXPECT_EQ(FrameHash(graphics::Screen()), 5593633526443823140u);
}

// --- LogoSpin ------------------------------------------------------------------------

class LogoSpinTest : public ::testing::Test {
 protected:
  SceneMachine pc_;  // the palette starts all black, as nothing before the logo writes it
};

TEST_F(LogoSpinTest, DrawsTwoHundredThirtyOneFramesThenNineOfFade) {
  LogoSpinScene s;
  s.Run();
  EXPECT_EQ(s.drawn_frames(), 231);
  EXPECT_EQ(s.fade_frames(), 9);
  EXPECT_EQ(s.frame_number(), 240);
  const graphics::Palette& p = kambrel::WorkingPalette();
  for (int e = 0; e < 256; ++e) {
    const int blue = e >= 239 && e <= 248 ? 5 * (e - 239) : 0;  // the last band, 239..248
    EXPECT_EQ(p[3 * e], 0) << "entry " << e;
    EXPECT_EQ(p[3 * e + 1], 0) << "entry " << e;
    EXPECT_EQ(p[3 * e + 2], blue) << "entry " << e;
  }
  // Every logo ever drawn (colours 9..239) is black now, and so is the screen.
  for (int k = 0; k < 768; ++k) ASSERT_EQ(pc_.dac()[k], p[k]);
  for (std::uint8_t c : graphics::Screen().pixels) ASSERT_TRUE(c == 0 || (c >= 9 && c <= 239)) << int(c);
}

TEST_F(LogoSpinTest, TrailFollowsTheNewestLogo) {
  LogoSpinScene s;
  s.MainPass();
  EXPECT_NEAR(s.zoom(), 0.4 * std::sin(0.2) + 0.6, 1e-15);  // about 0.679
  const std::uint8_t* dac = pc_.dac();
  EXPECT_EQ(dac[3 * 9 + 2], 45);  // the first logo, colour 9
  for (int f = 1; f <= 12; ++f) {
    s.MainPass();
    for (int k = 0; k <= 9 && k <= f; ++k) {
      const int entry = f + 9 - k;  // the logo of k frames ago
      EXPECT_EQ(dac[3 * entry + 2], 45 - 5 * k) << "frame " << f << " entry " << entry;
    }
    for (int entry = 9; entry < f; ++entry) EXPECT_EQ(dac[3 * entry + 2], 0) << "older than the band";
    EXPECT_EQ(dac[0] + dac[1] + dac[2], 0);  // the background stays black
  }
  // Only the logos' own colours are ever written into the frame.
  for (std::uint8_t c : graphics::Screen().pixels) ASSERT_TRUE(c == 0 || (c >= 9 && c <= 9 + 12)) << int(c);
}

TEST_F(LogoSpinTest, FirstFrameIsTheFlatLogo) {
  LogoSpinScene s;
  s.MainPass();
  // The box's corners at Z = 0.679: x 54 * 1.5 * 0.679 = 55.0 pixels, y 36 * 1.5 * 0.679 = 36.7.
  EXPECT_EQ(s.screen_x(1), 159 - 55);  // Z's top-left corner (-54, -36)
  EXPECT_EQ(s.screen_y(1), 99 - 37);
  Shot("logo_1", graphics::Screen(), kambrel::WorkingPalette());
  EXPECT_EQ(FrameHash(graphics::Screen()), 17315859677672483030u);
}

TEST_F(LogoSpinTest, StaysInsideItsExtentsOverTheWholeSpin) {
  LogoSpinScene s;
  Extents e;
  for (int f = 0; f < LogoSpinScene::kDrawnFrames; ++f) {
    s.MainPass();
    e.Take(s, logo::kVertexCount);
  }
  // The letters reach the box's corners (Z's left ones, T's top right), so
  // they go exactly as far out as the box does.
  EXPECT_EQ(e.min_x, 55);
  EXPECT_EQ(e.max_x, 259);
  EXPECT_EQ(e.min_y, 2);
  EXPECT_EQ(e.max_y, 195);
  Shot("logo_231", graphics::Screen(), kambrel::WorkingPalette());
}

TEST_F(LogoSpinTest, EscEndsTheSpinAfterThatFramesTurnAndTheFadeStillFollows) {
  pc_.Press(kEsc);  // read in frame 0
  LogoSpinScene s;
  s.Run();
  EXPECT_EQ(s.drawn_frames(), 1);
  EXPECT_EQ(s.fade_frames(), 9);
  EXPECT_EQ(s.frame_number(), 10);
  const graphics::Palette& p = kambrel::WorkingPalette();
  EXPECT_EQ(p[3 * 9 + 2], 0);  // the one logo has faded to black
  for (int e = 10; e <= 18; ++e) EXPECT_EQ(p[3 * e + 2], 5 * (e - 9));
}

TEST_F(LogoSpinTest, EscMidSpinAndOtherKeys) {
  int ticks = 0;
  pc_.Watch([&] {
    ++ticks;
    if (ticks == 2) pc_.Press(' ');  // read and ignored
    if (ticks == 20) pc_.Press(kEsc);
  });
  LogoSpinScene s;
  s.Run();
  // Esc came 1.1 s in: at most one frame a retrace (77 by then), and many more
  // than the 8 that could have been drawn before the space.
  EXPECT_GT(s.drawn_frames(), 10);
  EXPECT_LE(s.drawn_frames(), 78);
  EXPECT_EQ(s.fade_frames(), 9);
  EXPECT_EQ(s.frame_number(), s.drawn_frames() + 9);
  EXPECT_FALSE(pc_.KeyQueued());
}

// --- Every way out gives the frames back ----------------------------------------------

TEST_F(VectorSceneTest, QuitInMidSceneGivesBackFramesFadeAndTarget) {
  const std::uint32_t free_before = dos::MemAvail();
  const std::uint32_t largest_before = dos::MaxAvail();
  const dos::TickProc tick_before = pc_.machine().timer().current();
  int ticks = 0;
  auto quit_after = [&](int n) {
    ticks = 0;
    pc_.Watch([&, n] {
      if (++ticks == n) pc_.machine().link().quit = 5;
    });
  };
  auto run = [&](auto make) {
    const int code = testing_support::TestMachine::ExitCodeOf([&] { make()->Run(); });
    pc_.machine().link().quit = 0;
    pc_.Watch(nullptr);
    return code;
  };
  quit_after(10);  // in the fade-in
  EXPECT_EQ(run([] { return std::make_unique<DiamondScene>(); }), 5);
  pc_.WhiteScreen();
  quit_after(40);  // after the fade-in, before the flash has ended
  EXPECT_EQ(run([] { return std::make_unique<VesselScene>(); }), 5);
  pc_.WhiteScreen();
  quit_after(10);
  EXPECT_EQ(run([] { return std::make_unique<StarBallScene>(); }), 5);
  EXPECT_EQ(&graphics::TargetFrame(), &graphics::Screen());
  quit_after(10);
  EXPECT_EQ(run([] { return std::make_unique<LogoSpinScene>(); }), 5);
  EXPECT_EQ(&graphics::TargetFrame(), &graphics::Screen());
  EXPECT_EQ(dos::MemAvail(), free_before);
  EXPECT_EQ(dos::MaxAvail(), largest_before);
  EXPECT_EQ(pc_.machine().timer().current(), tick_before);  // no fade left hooked
}

TEST_F(VectorSceneTest, EachSceneFitsTheMainProgramsHeapAndGivesItAllBack) {
  const std::uint32_t free_before = dos::MemAvail();
  pc_.Press(kEsc);
  { DiamondScene s; s.Run(); }
  pc_.Press(kEsc);
  { VesselScene s; s.Run(); }
  pc_.Press(kEsc);
  { StarBallScene s; s.Run(); }
  pc_.Press(kEsc);
  { LogoSpinScene s; s.Run(); }
  EXPECT_EQ(dos::MemAvail(), free_before);
  EXPECT_EQ(dos::MaxAvail(), free_before);
}

}  // namespace
