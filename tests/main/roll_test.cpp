#include "main/picture_roll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "graphics/bgi.h"
#include "dos/heap.h"
#include "dos/program.h"
#include "dos/ports.h"
#include "tests/support/scene_harness.h"

namespace {

using graphics::FrameBuffer;
using picture_scenes_test::SceneMachine;

std::uint16_t Start(pc::Vga& vga) { return vga.crtc.StartAddress(); }

TEST(RollRing, ARowStraddling65536ContinuesAtZero) {
  testing_support::TestMachine machine;
  graphics::OpenGraphics();
  std::uint8_t row[320];
  for (int i = 0; i < 320; ++i) row[i] = static_cast<std::uint8_t>(i * 3 + 1);
  std::uint8_t* ring = dos::VideoMemory();
  std::memset(ring, 0xEE, 65536);
  roll::PutRingRow(row, 65280);
  EXPECT_EQ(std::memcmp(ring + 65280, row, 256), 0);
  EXPECT_EQ(std::memcmp(ring, row + 256, 64), 0);
  EXPECT_EQ(ring[64], 0xEE);
  EXPECT_EQ(ring[65279], 0xEE);
}

// The screen at start address V during a roll, as the rows written so far
// make it: T1 coming up into black, T2 pushing T1 up, T1 pushing T2 down.
enum class Phase { kFirstUp, kUp, kDown };
std::uint8_t Expected(const FrameBuffer& t1, const FrameBuffer& t2, Phase phase, int v, int x, int y) {
  switch (phase) {
    case Phase::kFirstUp: {
      const int k = v / 80;  // rows of T1 in view
      return y < 200 - k ? 0 : t1.pixels[(y - (200 - k)) * 320 + x];
    }
    case Phase::kUp: {
      const int k = (v - 16000) / 80;
      return y < 200 - k ? t1.pixels[(y + k) * 320 + x] : t2.pixels[(y - (200 - k)) * 320 + x];
    }
    case Phase::kDown: {
      const int k = (32000 - v) / 80;
      return y < k ? t1.pixels[(200 - k + y) * 320 + x] : t2.pixels[(y - k) * 320 + x];
    }
  }
  return 0;
}

TEST(RollScene, RollsShowWhatTheRingHoldsAndKeepTheStartOnRows) {
  SceneMachine m;
  auto t1 = std::make_unique<FrameBuffer>();
  auto t2 = std::make_unique<FrameBuffer>();
  for (int i = 0; i < 64000; ++i) {
    t1->pixels[i] = static_cast<std::uint8_t>(1 + (i % 320 + 5 * (i / 320)) % 126);
    t2->pixels[i] = static_cast<std::uint8_t>(128 + (i % 320 * 3 + 7 * (i / 320)) % 127);
  }
  roll::RollScene scene;
  roll::SetStart(0);
  graphics::ClearDevice();
  Phase phase = Phase::kFirstUp;
  int samples = 0;
  bool on_rows = true;
  bool lag_kept = true;
  m.Watch([&](int) {
    const int v = Start(m.vga());
    if (v % 80 != 0 || v > 32000) on_rows = false;
    // Going up, the next row goes just below the window; going down the view
    // lags a row behind, so the next row goes two rows above the window's top.
    const int gap = phase == Phase::kDown ? (4 * v - scene.write_offset()) & 0xFFFF
                                          : (scene.write_offset() - 4 * v) & 0xFFFF;
    if (gap != (phase == Phase::kDown ? 640 : 64000)) lag_kept = false;
    auto shown = m.Shown();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(shown->pixels[y * 320 + x], Expected(*t1, *t2, phase, v, x, y))
            << "V " << v << " x " << x << " y " << y << " phase " << int(phase);
    ++samples;
  });

  scene.Roll(*t1, roll::Direction::kUp, roll::kStepDelayMs, 1);
  EXPECT_EQ(scene.start(), 16000);
  EXPECT_EQ(scene.write_offset(), 62464);
  const std::uint8_t* ring = dos::VideoMemory();
  EXPECT_EQ(std::memcmp(ring + 65280, t1->pixels + 4 * 320, 256), 0);  // the fifth row straddles
  EXPECT_EQ(std::memcmp(ring, t1->pixels + 4 * 320 + 256, 64), 0);
  for (int cycle = 0; cycle < 2; ++cycle) {
    phase = Phase::kUp;
    scene.Roll(*t2, roll::Direction::kUp, roll::kStepDelayMs, 2);
    EXPECT_EQ(scene.start(), 32000);
    EXPECT_EQ(scene.write_offset(), 60928);
    phase = Phase::kDown;
    scene.Roll(*t1, roll::Direction::kDown, roll::kStepDelayMs, 1);
    EXPECT_EQ(scene.start(), 16000);
    EXPECT_EQ(scene.write_offset(), 63360);  // row 0 went to 64000; two rows above that
  }
  EXPECT_TRUE(on_rows);
  EXPECT_TRUE(lag_kept);
  EXPECT_GT(samples, 80);  // about 22 a roll
  auto shown = m.Shown();
  EXPECT_EQ(std::memcmp(shown->pixels, t1->pixels, 64000), 0);
}

// Where the keyboard is read: once per cycle, after T2's roll up.
struct Keys {
  const char* what;
  int other_key_at_top;  // press 'a' on T2's way up after this many tops, or -1
  int esc_at_top;        // press Esc after this many tops (a top: V turns at 32000)
  bool esc_going_down;   // on T1's way down, else on T2's way up
  int cycles;            // cycles before the flash
};

void PrintTo(const Keys& k, std::ostream* os) { *os << k.what; }

class RollEsc : public ::testing::TestWithParam<Keys> {};

TEST_P(RollEsc, IsActedOnOnlyAfterTheFollowingRollDown) {
  const Keys k = GetParam();
  SceneMachine m;
  int tops = 0, previous = 0, direction = 0;
  bool other = false, esc = false;
  m.Watch([&](int) {
    const int v = Start(m.vga());
    const int d = v > previous ? 1 : v < previous ? -1 : direction;
    if (direction == 1 && d == -1) ++tops;
    direction = d;
    previous = v;
    const bool up_mid = d == 1 && v > 20000 && v < 30000;
    const bool down_mid = d == -1 && v > 18000 && v < 28000;
    if (!other && tops == k.other_key_at_top && up_mid) {
      m.Press('a');
      other = true;
    }
    if (!esc && tops == k.esc_at_top && (k.esc_going_down ? down_mid : up_mid)) {
      m.Press(27);
      esc = true;
    }
  });
  roll::RollScene scene;
  scene.Run();
  EXPECT_TRUE(esc) << k.what;
  EXPECT_EQ(scene.cycles(), k.cycles) << k.what;
  EXPECT_EQ(scene.flash_cycles(), 1) << k.what;  // one more cycle covers the flash
  EXPECT_EQ(scene.start(), 16000) << k.what;
}

INSTANTIATE_TEST_SUITE_P(Moments, RollEsc,
                         ::testing::Values(Keys{"EscWhileT2RollsUp", -1, 0, false, 1},
                                           Keys{"EscWhileT1RollsDown", -1, 1, true, 2},
                                           Keys{"OtherKeyThenEsc", 0, 1, false, 2}),
                         [](const ::testing::TestParamInfo<Keys>& info) { return std::string(info.param.what); });

TEST(RollScene, EndsWhiteWithTheStartBackAtZero) {
  SceneMachine m;
  m.Watch([&](int tick) {
    if (tick == 10) m.Press(27);
  });
  dos::PlayScene<roll::RollScene>("PictureRoll");
  EXPECT_EQ(Start(m.vga()), 0);
  const std::uint8_t* dac = m.vga().dac.Components();
  for (int i = 0; i < 768; ++i) ASSERT_EQ(dac[i], 63) << i;
  EXPECT_EQ(dos::MaxAvail(), picture_scenes_test::kKambrelHeap);
}

}  // namespace
