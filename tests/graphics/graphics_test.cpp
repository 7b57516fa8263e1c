// The graphics library's palette, fade, ramp, pixel and sprite rules.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "tests/support/machine_fixture.h"

using namespace graphics;
using testing_support::TestMachine;

namespace {

// Reads the emulated DAC's 768 bytes (256 entries × 3 components), which is what the palette calls
// actually wrote.
Palette Hardware(TestMachine& m) {
  Palette p;
  std::memcpy(p.data(), m.vga().dac.Components(), 768);
  return p;
}

// Starts mid-frame, well clear of a retrace, so every fade pass waits for one.
void ClearOfRetrace() {
  WaitRetrace();
  pc::Pc().Wait(1000000);
}

// Reading the table: each component ends at the largest multiple of the step that is below the
// target, or 0 (step 5 ends at 60, and step 2 toward 62 ends at 60). The pass count is 62 / step
// rounded up: 62, 31 and 13.
TEST(FadeIn, StopsBelowTheTargetAndCountsItsPasses) {
  struct Case {
    int step;
    int passes;
    std::uint8_t target, expected;
  } cases[] = {
      {1, 62, 63, 62}, {1, 62, 0, 0}, {1, 62, 1, 0}, {1, 62, 30, 29},
      {2, 31, 63, 62}, {2, 31, 62, 60}, {2, 31, 1, 0}, {5, 13, 63, 60},
  };
  for (const Case& c : cases) {
    TestMachine m;
    OpenGraphics();
    Palette target{};
    target.fill(c.target);
    ClearOfRetrace();
    // Each pass waits for one retrace, so the frame counter counts passes.
    const std::uint64_t frames = m.state().clock.frames;
    FadeIn(target, static_cast<std::uint8_t>(c.step), 0);
    EXPECT_EQ(m.state().clock.frames - frames, static_cast<std::uint64_t>(c.passes)) << "step " << c.step;
    for (std::uint8_t v : Hardware(m)) ASSERT_EQ(v, c.expected) << "step " << c.step << " target " << int(c.target);
  }
}

TEST(FadeOut, EndsAllBlackAfterItsPassesAndKeepsTheSource) {
  TestMachine m;
  OpenGraphics();
  Palette source{};
  for (int k = 0; k < 768; ++k) source[k] = static_cast<std::uint8_t>(k % 64);
  const Palette copy = source;
  ClearOfRetrace();
  const std::uint64_t frames = m.state().clock.frames;
  FadeOut(source, 1, 0);
  // 62 passes at step 1 take every component from at most 63 down to 0.
  EXPECT_EQ(m.state().clock.frames - frames, 62u);
  for (std::uint8_t v : Hardware(m)) ASSERT_EQ(v, 0);
  // The source palette is only read; it must come back unchanged.
  EXPECT_EQ(source, copy);
}

TEST(FadeIn, PauseIsDelayedAfterEveryPass) {
  TestMachine m;
  OpenGraphics();
  Palette target{};
  const std::int64_t start = m.machine().now();
  FadeIn(target, 1, 30);
  const double seconds = static_cast<double>(m.machine().now() - start) / 1e9;
  // 62 passes × 30 ms of pause, plus up to about 14.3 ms of retrace wait per pass.
  EXPECT_GT(seconds, 62 * 0.030);
  EXPECT_LT(seconds, 62 * (0.030 + 0.0143));  // at most one frame's wait a pass
}

// Each entry e gets start + (end − start)·(e − first)/(last − first + 1), truncated toward zero.
// For entry 30 of 16..30 going from green 12 to 0, 12·14/15 = 11.2 truncates to 11, leaving 1.
TEST(PaletteRamp, Table) {
  struct Case {
    std::uint8_t first, last, r1, g1, b1, r2, g2, b2;
    int entry;
    std::uint8_t r, g, b;
  } cases[] = {
      {0, 63, 0, 0, 0, 63, 0, 63, 0, 0, 0, 0},
      {0, 63, 0, 0, 0, 63, 0, 63, 63, 62, 0, 62},
      {0, 63, 0, 0, 0, 63, 0, 63, 33, 32, 0, 32},     // trunc(63*33/64) = 32
      {1, 1, 30, 30, 30, 30, 30, 30, 1, 30, 30, 30},
      {16, 30, 45, 12, 34, 0, 0, 0, 16, 45, 12, 34},  // descending: start colour first
      {16, 30, 45, 12, 34, 0, 0, 0, 30, 3, 1, 3},     // and short of black at the end
      {40, 20, 7, 8, 9, 50, 50, 50, 20, 7, 8, 9},     // first > last: only `last`, start colour
  };
  for (const Case& c : cases) {
    Palette p{};
    p.fill(99);
    PaletteRamp(p, c.first, c.last, c.r1, c.g1, c.b1, c.r2, c.g2, c.b2);
    EXPECT_EQ(p[c.entry * 3 + 0], c.r) << int(c.first) << ".." << int(c.last) << " entry " << c.entry;
    EXPECT_EQ(p[c.entry * 3 + 1], c.g) << int(c.first) << ".." << int(c.last) << " entry " << c.entry;
    EXPECT_EQ(p[c.entry * 3 + 2], c.b) << int(c.first) << ".." << int(c.last) << " entry " << c.entry;
  }
}

TEST(PaletteRamp, TouchesOnlyItsEntries) {
  Palette p{};
  p.fill(99);
  // With first > last only entry 20 is written, so every other red component keeps its 99.
  PaletteRamp(p, 40, 20, 1, 2, 3, 4, 5, 6);
  for (int e = 0; e < 256; ++e)
    if (e != 20) {
      ASSERT_EQ(p[e * 3], 99) << e;
    }
  p.fill(99);
  PaletteRamp(p, 16, 30, 45, 12, 34, 0, 0, 0);
  // Entries just outside 16..30 stay untouched.
  EXPECT_EQ(p[15 * 3], 99);
  EXPECT_EQ(p[31 * 3], 99);
}

TEST(Pixels, PutPixelDropsWhatFallsOffTheFrame) {
  TestMachine m;
  OpenGraphics();
  const FrameBuffer before = Screen();
  // −1 cast to uint16 becomes 65535, so negative coordinates are dropped just like 320 and 200.
  PutPixel(static_cast<std::uint16_t>(-1), 5, 9);
  PutPixel(320, 5, 9);
  PutPixel(5, 200, 9);
  PutPixel(5, static_cast<std::uint16_t>(-1), 9);
  // The whole frame is compared, so a dropped pixel that wrapped elsewhere would show.
  EXPECT_EQ(std::memcmp(&before, &Screen(), sizeof before), 0);
  PutPixel(319, 199, 9);
  // (319, 199) is offset 199 × 320 + 319 = 63999, the last pixel on the screen.
  EXPECT_EQ(Screen().pixels[63999], 9);
  EXPECT_EQ(GetPixel(319, 199), 9);
}

TEST(Pixels, TargetFrameRedirectsPixelsButNotTheScreen) {
  TestMachine m;
  OpenGraphics();
  FrameBuffer own{};
  SetTargetFrame(own);
  PutPixel(10, 10, 7);
  // The target goes back to the screen; own.pixels[3210] is 10 × 320 + 10.
  TargetScreen();
  EXPECT_EQ(own.pixels[3210], 7);
  EXPECT_EQ(Screen().pixels[3210], 0);
}

TEST(Pixels, GrabSpriteLayout) {
  TestMachine m;
  OpenGraphics();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) Screen().pixels[y * 320 + x] = static_cast<std::uint8_t>(x + 3 * y);
  std::uint8_t sprite[4 + 3 * 2];
  GrabSprite(300, 10, 302, 11, sprite);
  // Width 3 and height 2 come first as two-byte counts, then the pixels row by row. Row 11 holds
  // (333..335) & 255 = 77..79.
  const std::uint8_t expected[] = {3, 0, 2, 0, 74, 75, 76, 77, 78, 79};  // (300+30)&255 = 74
  EXPECT_EQ(std::memcmp(sprite, expected, sizeof expected), 0);
  EXPECT_EQ(SpriteWidth(sprite), 3);
  EXPECT_EQ(SpriteHeight(sprite), 2);
}

TEST(Blocks, Fill32AndCopy32WorkInUnitsOfFour) {
  TestMachine m;
  std::uint8_t a[20] = {}, b[20] = {};
  // The count is in 32-bit units: 4 units fill 16 bytes with the bytes 1, 2, 3, 4 and leave the
  // last 4 at zero.
  Fill32(a, 4, 0x04030201);
  const std::uint8_t filled[] = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(a, filled, 20), 0);
  // Three units copy 12 bytes from a into b, so b[12] keeps its zero.
  Copy32(a, b, 3);
  EXPECT_EQ(std::memcmp(b, filled, 12), 0);
  EXPECT_EQ(b[12], 0);
}

}  // namespace
