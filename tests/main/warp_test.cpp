/*
 * Checks the warp effect from its arithmetic up to whole scenes. It first tests byte-pair
 * addition, where each even byte's carry goes into the following odd byte, and the sine and cosine
 * offsets, whose ranges must keep every read window inside the picture. It then tests field
 * composition, which writes the sum of two offset copies of the source into the window rows only,
 * and the band palettes. Last, it runs each configuration on the scene machine, checking key
 * handling, the Escape path, memory given back, the black rows between alternate rows, and the
 * coarse mode's CRTC settings against a pixel model of the scanout.
 */
#include "main/warp_scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "assets/scene_pictures/scene_pictures.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "dos/ports.h"
#include "tests/support/scene_harness.h"

namespace {

using graphics::FrameBuffer;
using picture_scenes_test::SceneMachine;
using warp::Offset;
using warp::Window;

TEST(WarpAddWords, EvenCarriesIntoOddAndOddCarriesNowhere) {
  struct Case {
    std::uint8_t work[4], source[4], sum[4];
  };
  // Worked examples: 200+56 is 256, so the even byte becomes 0 and its carry turns 20+6 into 27.
  // In the fourth case, 128+128 carries into 255+0, which wraps to 0 and drops its own carry
  // instead of passing it on to byte 2.
  const Case cases[] = {
      {{10, 20, 0, 0}, {5, 6, 0, 0}, {15, 26, 0, 0}},             // no carry
      {{200, 20, 0, 0}, {56, 6, 0, 0}, {0, 27, 0, 0}},            // 256 exactly: carry
      {{255, 0, 0, 0}, {255, 0, 0, 0}, {254, 1, 0, 0}},           // 510
      {{128, 255, 0, 0}, {128, 0, 0, 0}, {0, 0, 0, 0}},           // the carry wraps the odd byte
      {{0, 200, 7, 9}, {0, 100, 1, 1}, {0, 44, 8, 10}},           // odd overflow: next pair untouched
      {{1, 255, 255, 255}, {0, 255, 1, 255}, {1, 254, 0, 255}},   // both pairs on their own
  };
  for (const Case& c : cases) {
    std::uint8_t work[4];
    // AddWords writes its sum into the first buffer in place, and the cases are const, so each
    // case works on a copy.
    std::memcpy(work, c.work, 4);
    warp::AddWords(work, c.source, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(work[i], c.sum[i]) << "byte " << i << " of " << int(c.work[0]);
  }
}

TEST(WarpOffsets, StayInsideThePictureForEveryPhase) {
  int min_x = 999, max_x = -1, min_y = 999, max_y = -1;
  for (int i = 0; i < 200000; ++i) {
    // The i%7 term adds jumps of up to 6e5, so the offset ranges are also checked at phases far
    // from zero.
    const double p = i * 0.0137 + (i % 7) * 1e5;  // phases grow without bound
    for (Offset o : {warp::SineOffset(p, p * 1.3), warp::CosineOffset(p, p * 0.7)}) {
      min_x = std::min(min_x, o.x);
      max_x = std::max(max_x, o.x);
      min_y = std::min(min_y, o.y);
      max_y = std::max(max_y, o.y);
    }
  }
  // The bounds must be reached exactly, not merely respected: x covers 0..118 and y covers 0..48.
  EXPECT_EQ(min_x, 0);
  EXPECT_EQ(max_x, 118);
  EXPECT_EQ(min_y, 0);
  EXPECT_EQ(max_y, 48);
  // A sine peak on the first phase and a trough on the second give the top of the x range and the
  // bottom of the y range, so the first phase drives x and the second drives y.
  EXPECT_EQ(warp::SineOffset(std::numbers::pi / 2, -std::numbers::pi / 2).x, 118);
  EXPECT_EQ(warp::SineOffset(std::numbers::pi / 2, -std::numbers::pi / 2).y, 0);
  for (const warp::Config* c : {&warp::kWarpFull, &warp::kWarpAlternate, &warp::kWarpInterlaced, &warp::kWarpPlasma,
                                &warp::kWarpCoarse}) {
    for (const Window& w : {c->first, c->second}) {
      // A window with no rows is unused and has nothing to bound.
      if (w.rows == 0) continue;
      // The farthest column read is the largest x offset plus the width minus one. Coarse
      // configurations get the narrower limit.
      EXPECT_LE(118 + w.width - 1, c->coarse ? 197 : 317) << c->name;
      EXPECT_LE(48 + w.step * (w.rows - 1), c->coarse ? 99 : 197) << c->name;
      // The last row written, y0 plus step times (rows-1), must stay on the 200-line screen.
      EXPECT_LE(w.y0 + w.step * (w.rows - 1), 199) << c->name;
    }
  }
}

// The word-wise sum worked out pixel by pixel, for one window row.
std::uint8_t ExpectedSum(const FrameBuffer& src, const Window& w, Offset a, Offset b, int r, int k) {
  // These are the row starts of both reads in the 320-wide source, spaced by the window's step.
  const int ra = (a.y + w.step * r) * 320, rb = (b.y + w.step * r) * 320;
  // This finds the even partner of byte k. For k=5 it is 4, and the odd byte takes that pair's
  // carry.
  const int even = k & ~1;
  const unsigned low = src.pixels[ra + a.x + even] + src.pixels[rb + b.x + even];
  // An even byte keeps only the low 8 bits of its sum.
  if (k == even) return static_cast<std::uint8_t>(low);
  // The odd byte adds low>>8, which is 0 or 1, and the cast drops its own overflow.
  return static_cast<std::uint8_t>(src.pixels[ra + a.x + k] + src.pixels[rb + b.x + k] + (low >> 8));
}

// Each test gets a fresh machine and two heap frame buffers, one for the source picture and one
// for the composed work frame.
class WarpCompose : public ::testing::Test {
 protected:
  testing_support::TestMachine machine_;
  std::unique_ptr<FrameBuffer> source_ = std::make_unique<FrameBuffer>();
  std::unique_ptr<FrameBuffer> work_ = std::make_unique<FrameBuffer>();
};

TEST_F(WarpCompose, MatchesTheSumAtExtremeOffsetsAndLeavesOtherRowsAlone) {
  std::mt19937 rng(7);
  // A fixed seed makes a failing pixel repeat from run to run.
  for (auto& p : source_->pixels) p = static_cast<std::uint8_t>(rng());
  struct Case {
    Window w;
    Offset a, b;
  };
  // The cases put both offsets at corners of the ranges checked above, including the extreme
  // 118/48 against 0/0, and mix steps of 1 and 2.
  const Case cases[] = {
      {{200, 150, 60, 25, 1}, {118, 48}, {0, 0}},
      {{200, 150, 60, 25, 1}, {0, 48}, {118, 0}},
      {{200, 75, 60, 25, 2}, {118, 48}, {118, 48}},
      {{200, 75, 60, 26, 2}, {3, 17}, {101, 40}},
      {{80, 52, 4, 0, 1}, {118, 48}, {117, 47}},
  };
  for (const Case& c : cases) {
    // The 0xEE fill marks every byte that ComposeField must leave untouched.
    std::memset(work_->pixels, 0xEE, sizeof work_->pixels);
    warp::ComposeField(*source_, *work_, c.w, c.a, c.b);
    for (int y = 0; y < 200; ++y) {
      // A row belongs to the window when it lies on the step grid from y0 and within the row
      // count. With y0 25 and step 2, row 27 is window row 1, while row 26 is outside.
      const bool window_row = y >= c.w.y0 && (y - c.w.y0) % c.w.step == 0 && (y - c.w.y0) / c.w.step < c.w.rows;
      for (int x = 0; x < 320; ++x) {
        const bool inside = window_row && x >= c.w.x0 && x < c.w.x0 + c.w.width;
        const std::uint8_t want =
            inside ? ExpectedSum(*source_, c.w, c.a, c.b, (y - c.w.y0) / c.w.step, x - c.w.x0) : 0xEE;
        // ASSERT stops at the first wrong pixel, so one bad case cannot flood the log with 64000
        // failures.
        ASSERT_EQ(work_->pixels[y * 320 + x], want) << "x " << x << " y " << y << " window x0 " << c.w.x0;
      }
    }
  }
}

TEST(WarpBands, SetsAsListed) {
  graphics::Palette p;
  // Each palette entry takes three consecutive components.
  auto entry = [&](int i) { return std::array<int, 3>{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
  warp::MakeBands(p, warp::Bands::kSet3);
  EXPECT_EQ(entry(180), (std::array<int, 3>{63, 63, 0}));  // the third ramp, called last, owns it
  EXPECT_EQ(entry(1), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(entry(90), (std::array<int, 3>{0, 0, 62}));
  for (int i = 221; i < 256; ++i) EXPECT_EQ(entry(i), (std::array<int, 3>{0, 0, 0})) << i;
  warp::MakeBands(p, warp::Bands::kSet1FirstFour);
  EXPECT_EQ(entry(46), (std::array<int, 3>{63, 12, 29}));
  // kSet3 had lit entries up to 220, yet these are now black, so MakeBands clears the entries the
  // new set does not list.
  for (int i = 61; i < 256; ++i) EXPECT_EQ(entry(i), (std::array<int, 3>{0, 0, 0})) << i;
  warp::MakeBands(p, warp::Bands::kSet2);
  EXPECT_EQ(entry(216), (std::array<int, 3>{63, 60, 0}));
  EXPECT_EQ(entry(0), (std::array<int, 3>{0, 0, 0}));
}

// Share of window pixels on a non-black entry, over the first 3000 frames
// of the member's own paths, with its own picture, shift and bands.
double NonBlackShare(const warp::Config& c, const wux::Picture& picture) {
  testing_support::TestMachine machine(400000, pc::Speed::kMax);
  auto source = std::make_unique<FrameBuffer>();
  auto work = std::make_unique<FrameBuffer>();
  // The shift wraps in 8 bits, so large entries roll round to low ones.
  for (int i = 0; i < 64000; ++i) source->pixels[i] = static_cast<std::uint8_t>(picture.pixels[i] + c.shift);
  graphics::Palette bands;
  warp::MakeBands(bands, c.bands);
  double phase[8];
  for (int i = 0; i < 8; ++i) phase[i] = c.phase[i].start;
  long lit = 0, all = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    // The phases advance before each frame is drawn, so the first frame uses start plus increment.
    for (int i = 0; i < 8; ++i) phase[i] += c.phase[i].increment;
    struct Field {
      Window w;
      Offset a, b;
    };
    std::vector<Field> fields = {
        {c.first, warp::SineOffset(phase[0], phase[2]), warp::CosineOffset(phase[1], phase[3])}};
    if (c.interlaced)
      fields.push_back({c.second, warp::SineOffset(phase[4], phase[6]), warp::CosineOffset(phase[5], phase[7])});
    for (const Field& f : fields) {
      warp::ComposeField(*source, *work, f.w, f.a, f.b);
      for (int r = 0; r < f.w.rows; ++r)
        for (int k = 0; k < f.w.width; ++k) {
          const int e = work->pixels[(f.w.y0 + f.w.step * r) * 320 + f.w.x0 + k];
          // An entry counts as lit if any of its three components is nonzero.
          lit += (bands[3 * e] | bands[3 * e + 1] | bands[3 * e + 2]) != 0;
          ++all;
        }
    }
  }
  // The share is taken over the window pixels of both fields together.
  return static_cast<double>(lit) / static_cast<double>(all);
}

TEST(WarpPictures, SumsFallInsideTheColourBands) {
  const wux::Picture kep = scene_pictures::Kep();
  const double full = NonBlackShare(warp::kWarpFull, kep);
  const double interlaced = NonBlackShare(warp::kWarpInterlaced, kep);
  const double plasma = NonBlackShare(warp::kWarpPlasma, scene_pictures::Plasma());
  const double coarse = NonBlackShare(warp::kWarpCoarse, scene_pictures::Kep3());
  RecordProperty("share_full", std::to_string(full));
  std::printf("non-black share: full/alternate %.4f, interlaced %.4f, plasma %.4f, coarse %.4f\n", full, interlaced,
              plasma, coarse);
  EXPECT_GT(full, 0.95);
  EXPECT_GT(interlaced, 0.70);  // entries 61..90 are black in its bands
  EXPECT_GT(plasma, 0.95);
  EXPECT_GT(coarse, 0.99);
}

// --- Whole scenes on the machine ---------------------------------------------

std::uint8_t Crtc(pc::Vga& vga, int index) { return vga.crtc.reg(index); }

TEST(WarpScene, EscDuringTheFallEndsAfterOneMainFrame) {
  SceneMachine m;
  // Escape is queued before Run, so it is waiting from the very first frame.
  m.Press(27);
  {
    warp::WarpScene scene(warp::kWarpFull);
    scene.Run();
    EXPECT_GT(scene.loop_frames().opening, 30);  // the fall runs to its end regardless
    EXPECT_EQ(scene.loop_frames().main, 1);
    EXPECT_GT(scene.loop_frames().closing, 0);
  }
  EXPECT_EQ(dos::MaxAvail(), picture_scenes_test::kKambrelHeap);  // both frames given back
}

TEST(WarpScene, OtherKeysAreReadAndIgnored) {
  SceneMachine m;
  m.Press('a');
  m.Press(' ');
  m.Watch([&](int tick) {
    // Escape arrives only at tick 60, so the main loop must run several frames while consuming the
    // two earlier keys.
    if (tick == 60) m.Press(27);
  });
  warp::WarpScene scene(warp::kWarpPlasma);
  scene.Run();
  EXPECT_GE(SceneMachine::ticks(), 60);
  EXPECT_GT(scene.loop_frames().main, 1);
  // The keys 'a' and ' ' were read from the queue, not left behind for a later scene.
  EXPECT_FALSE(m.keys().Queued());
}

// A key pressed during the white flash: the first member leaves it for the
// next scene, the others read it.
TEST(WarpScene, OnlyTheFirstMemberLeavesAKeyPressedDuringTheFlash) {
  for (const warp::Config* c : {&warp::kWarpFull, &warp::kWarpAlternate}) {
    SceneMachine m;
    bool white = false, fallen = false, pressed = false;
    m.Watch([&](int) {
      const std::uint8_t red0 = m.vga().dac.Components()[0];  // 0 in every band set
      if (red0 > 50) white = true;  // the fall from white has begun
      if (white && red0 == 0) fallen = true;
      if (fallen && red0 > 0 && !pressed) {  // entry 0 rises again: the flash is on
        m.Press('x');
        pressed = true;
      }
    });
    m.Press(27);
    warp::WarpScene scene(*c);
    scene.Run();
    ASSERT_TRUE(pressed) << c->name;
    // The key pressed during the flash is still queued only for kWarpFull. Any other configuration
    // reads it.
    EXPECT_EQ(m.keys().Queued(), c == &warp::kWarpFull) << c->name;
  }
}

TEST(WarpScene, AlternateKeepsTheRowsBetweenAtZero) {
  SceneMachine m;
  int checks = 0;
  auto check = [&] {
    const std::uint8_t* s = dos::VideoMemory();
    for (int y = 0; y < 200; ++y) {
      // The window rows are 25, 27, ..., 173, over columns 60..259. Everything outside them must
      // stay 0.
      const bool window_row = y >= 25 && y <= 173 && (y - 25) % 2 == 0;
      for (int x = 0; x < 320; ++x)
        if (!(window_row && x >= 60 && x < 260)) {
          ASSERT_EQ(s[y * 320 + x], 0) << "x " << x << " y " << y;
        }
    }
    ++checks;
  };
  bool drawn = false, fading = false;
  m.Watch([&](int tick) {
    // The picture is read, shifted and cleared away before the fall starts.
    if (m.vga().dac.Components()[0] != 0) fading = true;
    // Checking starts only once entry 0 leaves black, after the picture has been cleared away.
    if (fading) check();
    if (dos::VideoMemory()[25 * 320 + 100] != 0) drawn = true;
    if (tick == 50) m.Press(27);
  });
  warp::WarpScene scene(warp::kWarpAlternate);
  scene.Run();
  // One last check after Run confirms the screen was left with the same layout.
  check();
  EXPECT_TRUE(drawn);
  EXPECT_GT(checks, 50);
}

TEST(WarpScene, CoarseShowsTallRowsOfRepeatedGroupsAndRestoresItsRegisters) {
  SceneMachine m;
  const std::uint8_t max_scan_line = Crtc(m.vga(), 0x09), underline = Crtc(m.vga(), 0x14);
  const wux::Picture kep3 = scene_pictures::Kep3();
  int looked = 0;
  m.Watch([&](int tick) {
    if (tick == 90) m.Press(27);
    // Looking at ticks 40, 50, ..., 90 gives six looks, which the count of 6 below relies on.
    if (tick < 40 || tick % 10 != 0 || tick > 90) return;
    EXPECT_EQ(Crtc(m.vga(), 0x09), 0x67);
    EXPECT_EQ(Crtc(m.vga(), 0x14), 0x60);
    auto shown = m.Shown();
    const std::uint8_t* mem = dos::VideoMemory();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // Every four shown lines come from one stored row, and each 16-pixel span repeats one
        // 4-byte group. For example, x=37 reads byte 4*2+1=9, and y=10 reads row 2.
        const int row = y / 4, byte = 4 * (x / 16) + x % 4;
        ASSERT_EQ(shown->pixels[y * 320 + x], mem[row * 320 + byte]) << "x " << x << " y " << y;
        if (byte < 4) {  // the left edge keeps the shifted picture
          // The first group of each row must be the Kep3 picture shifted by 50, still unchanged by
          // the composition.
          ASSERT_EQ(shown->pixels[y * 320 + x], static_cast<std::uint8_t>(kep3.pixels[row * 320 + byte] + 50));
        }
      }
    ++looked;
  });
  warp::WarpScene scene(warp::kWarpCoarse);
  // The machine's frame clock counts the retraces that pass while the scene runs.
  const std::uint64_t retraces_before = m.machine().state().clock.frames;
  scene.Run();
  const auto retraces = static_cast<int>(m.machine().state().clock.frames - retraces_before);
  const auto& f = scene.loop_frames();
  const int frames = f.opening + f.main + f.closing;
  EXPECT_LE(frames, retraces);      // one retrace wait a frame
  // More than half the retraces belong to loop frames, and the fade accounts for the rest.
  EXPECT_GT(frames, retraces / 2);  // and little else: the fade's ticks take the rest
  EXPECT_EQ(looked, 6);
  EXPECT_EQ(Crtc(m.vga(), 0x09), max_scan_line);
  EXPECT_EQ(Crtc(m.vga(), 0x14), underline);
  const std::uint8_t* dac = m.vga().dac.Components();
  for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], 0) << i;  // faded to black
}

// The registers alone, over a known pattern: 50 stored rows of 8 scan lines,
// bytes 0..79 of each shown in 20 groups of 4, each group repeated 4 times.
TEST(WarpCoarseScanout, ShowsFourPixelGroupsInTallRows) {
  testing_support::TestMachine machine;
  graphics::OpenGraphics();
  std::uint8_t* mem = dos::VideoMemory();
  // Each byte holds row times 7 plus column, so a misread row or byte shows up as a wrong value at
  // most pixels.
  for (int a = 0; a < 65536; ++a) mem[a] = static_cast<std::uint8_t>((a / 320) * 7 + (a % 320));
  // Each register is set by writing its index to 0x3D4 and then its value to 0x3D5. These are the
  // same two values the coarse scene is expected to hold.
  dos::Out(0x3D4, 0x09);
  dos::Out(0x3D5, 0x67);
  dos::Out(0x3D4, 0x14);
  dos::Out(0x3D5, 0x60);
  auto frame = std::make_unique<pc::Frame>();
  // The frame is rendered from video memory using only the register state, with no scene code
  // running.
  pc::Scanout(machine.vga(), 0, frame.get());
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int row = y / 4;  // 8 of 400 scan lines per stored row
      const int byte = 4 * (x / 16) + x % 4;
      ASSERT_EQ(frame->pixels[y * 320 + x], static_cast<std::uint8_t>(row * 7 + byte)) << "x " << x << " y " << y;
    }
}

}  // namespace
