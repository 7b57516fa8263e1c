/*
 * Checks the unchained dragon scroller in two ways. First, scanning out the display at several
 * start addresses must show the two pictures written with PutPanel in panels 1 and 2 and colour 0
 * elsewhere. Second, the scene itself runs on a SceneMachine whose per-tick callback feeds Motion,
 * which follows the start address and counts direction changes. The tests press keys at chosen
 * points of the motion, then check the number of swings, the peak start, a final black panel 0 and
 * the heap coming back whole.
 */
#include "main/dragon_scroll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "graphics/mode.h"
#include "dos/heap.h"
#include "dos/ports.h"
#include "tests/support/scene_harness.h"

namespace {

using graphics::FrameBuffer;
using picture_scenes_test::SceneMachine;

// The start address's low byte, which is all these tests follow. Motion checks that the high byte
// stays 0.
std::uint8_t StartLow(pc::Vga& vga) { return vga.crtc.reg(0x0D); }

TEST(DragonView, ShowsPictureOnePictureTwoOrColourZeroByStartAddress) {
  testing_support::TestMachine machine;
  graphics::OpenGraphics();
  // Any byte the mode entry fails to clear would show as 0xAB where colour 0 is expected.
  std::memset(dos::VideoMemory(), 0xAB, 65536);  // the mode entry must clear what is shown
  auto one = std::make_unique<FrameBuffer>();
  auto two = std::make_unique<FrameBuffer>();
  for (int i = 0; i < 64000; ++i) {
    // Picture one uses values 1..120 and picture two uses 130..249. Neither uses 0 and they never
    // overlap, so a wrong panel or a black area is caught.
    one->pixels[i] = static_cast<std::uint8_t>(1 + (i % 320 + 3 * (i / 320)) % 120);
    two->pixels[i] = static_cast<std::uint8_t>(130 + (i % 320 * 7 + i / 320) % 120);
  }
  dragon::EnterUnchainedMode();
  dragon::PutPanel(*one, 1);
  dragon::PutPanel(*two, 2);
  auto frame = std::make_unique<pc::Frame>();
  for (int s : {80, 160, 240, 0, 1, 100, 239}) {
    dos::Out(0x3D4, 0x0D);
    dos::Out(0x3D5, static_cast<std::uint8_t>(s));
    pc::Scanout(machine.vga(), 0, frame.get());
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        // Each start unit moves the view 4 pixels. For example, s = 100 and x = 0 give vx 400,
        // which is panel 1, column 80; s = 239 and x = 319 give vx 1275, which is panel 3 and so
        // colour 0.
        const int vx = 4 * s + x, panel = vx / 320, col = vx % 320;
        const std::uint8_t want = panel == 1   ? one->pixels[y * 320 + col]
                                  : panel == 2 ? two->pixels[y * 320 + col]
                                               : 0;
        ASSERT_EQ(frame->pixels[y * 320 + x], want) << "S " << s << " x " << x << " y " << y;
      }
  }
}

// Follows the start address at every timer tick and presses keys at chosen
// moments of the motion.
struct Motion {
  int max_start = 0;
  bool reached_end = false;  // the opening run got to panel 3
  int turns = 0;             // direction changes seen after the opening runs
  int previous = 0;
  int direction = 0;  // +1 right, -1 left
  bool pan_stayed_zero = true;

  void Sample(pc::Vga& vga) {
    const int s = StartLow(vga);
    max_start = std::max(max_start, s);
    // A start of 230 or more counts as having reached panel 3.
    if (s >= 230) reached_end = true;
    if (vga.attribute.reg(0x13) != 0 || vga.crtc.reg(0x0C) != 0) pan_stayed_zero = false;
    const int d = s > previous ? 1 : s < previous ? -1 : 0;
    // A direction change counts as a turn only once the end has been reached, so the reversal at
    // 240 is turn 1.
    if (d != 0 && d != direction) {
      if (direction != 0 && reached_end) ++turns;
      direction = d;
    }
    previous = s;
  }
};

TEST(DragonScene, EscDuringTheOpeningRunsStillGetsOneWholeSwing) {
  SceneMachine m;
  Motion motion;
  bool pressed = false;
  m.Watch([&](int) {
    motion.Sample(m.vga());
    // Esc is pressed once, halfway through the first run, before panel 3 is reached.
    if (!pressed && StartLow(m.vga()) > 100 && !motion.reached_end) {  // first run, mid-way
      m.Press(27);
      pressed = true;
    }
  });
  dragon::DragonScene scene;
  scene.Run();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(scene.swings(), 1);
  EXPECT_EQ(motion.max_start, 240);
  EXPECT_TRUE(motion.pan_stayed_zero);
  EXPECT_EQ(StartLow(m.vga()), 0);
  auto shown = m.Shown();
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(shown->pixels[i], 0) << i;  // panel 0 at the end
}

TEST(DragonScene, EscMidSwingIsReadOnlyAfterThatSwingAndOtherKeysAreIgnored) {
  SceneMachine m;
  Motion motion;
  bool other = false, esc = false;
  m.Watch([&](int) {
    motion.Sample(m.vga());
    // 'a' is pressed once the end has been reached; the scene must ignore it.
    if (!other && motion.reached_end) {  // during the run back: read after swing 1
      m.Press('a');
      other = true;
    }
    // Turns: 1 at 240, 2 and 3 in swing one, 4 starts swing two.
    if (!esc && motion.turns == 4 && StartLow(m.vga()) > 120) {
      m.Press(27);
      esc = true;
    }
  });
  {
    // Kept inside braces so that the scene is destroyed before the heap is compared with its
    // starting size.
    dragon::DragonScene scene;
    scene.Run();
    EXPECT_EQ(scene.swings(), 2);
  }
  EXPECT_TRUE(esc);
  EXPECT_LE(motion.max_start, 240);
  EXPECT_EQ(dos::MaxAvail(), picture_scenes_test::kKambrelHeap);
}

}  // namespace
