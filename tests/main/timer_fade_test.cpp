// The timer fades, tick by tick: what each tick writes to the DAC and when
// FadeDone comes.
#include "graphics/timer_fade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "dos/clock.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/tick_recorder.h"

namespace {

using testing_support::TestMachine;
using testing_support::TickRecorder;

enum class Kind { kFlash, kFall };

// Component k of the starting palette (the hardware's for a flash, the
// target for a fall) is values[k % values.size()]; its component then goes
// through track[i][0], track[i][1], ... one tick each and stays at the last.
struct FadeCase {
  std::string name;
  Kind kind;
  std::vector<std::uint8_t> values;
  std::vector<std::vector<std::uint8_t>> tracks;
  std::size_t done_tick;  // 1-based tick in which FadeDone is first seen true
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> Range(int from, int to, int step) {
  std::vector<std::uint8_t> out;
  for (int v = from; step > 0 ? v <= to : v >= to; v += step) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

std::vector<std::uint8_t> Then(std::vector<std::uint8_t> a, std::initializer_list<std::uint8_t> b) {
  a.insert(a.end(), b);
  return a;
}

const std::vector<FadeCase>& Cases() {
  static const std::vector<FadeCase> cases = {
      // 4, 8, .. 60, then 63 in the 16th tick, which sets FadeDone.
      {"FlashFromBlack", Kind::kFlash, {0}, {Then(Range(4, 60, 4), {63})}, 16},
      {"FlashFromNearWhite", Kind::kFlash, {60, 61, 62, 63}, {{63}, {63}, {63}, {63}}, 1},
      // 59 + 4 reaches 63 but was a change: done only one tick later.
      {"FlashFrom59And57", Kind::kFlash, {59, 57}, {{63, 63}, {61, 63}}, 2},
      {"FlashMixed", Kind::kFlash, {0, 30, 58}, {Then(Range(4, 60, 4), {63}), {34, 38, 42, 46, 50, 54, 58, 62, 63}, {62, 63}}, 16},
      // 61, 59, .. 1, then 0 in the 32nd tick; FadeDone with the 33rd.
      {"FallToBlack", Kind::kFall, {0}, {Then(Range(61, 1, -2), {0, 0})}, 33},
      {"FallToWhiteIsDoneAtOnce", Kind::kFall, {63}, {{63}}, 1},
      {"FallTo62", Kind::kFall, {62}, {{62, 62}}, 2},
      {"FallMixed", Kind::kFall, {63, 62, 61, 0, 40}, {{63, 63}, {62}, {61}, Then(Range(61, 1, -2), {0, 0}), Then(Range(61, 41, -2), {40})}, 33},
  };
  return cases;
}

class TimerFadeTable : public ::testing::TestWithParam<FadeCase> {};

TEST_P(TimerFadeTable, WritesEachTickAndSetsFadeDoneOnTime) {
  const FadeCase& c = GetParam();
  TestMachine pc;
  graphics::OpenGraphics();
  graphics::Palette start{};
  for (int k = 0; k < 768; ++k) start[k] = c.values[k % c.values.size()];
  TickRecorder recorder;  // installed first: the fade's tick must chain to it
  if (c.kind == Kind::kFlash) {
    graphics::WritePalette(start);
    graphics::FlashToWhite();
  } else {
    graphics::BlackPalette();
    graphics::Palette target = start;
    graphics::FallFromWhite(target);
    target.fill(7);  // the fade keeps its own copy
  }
  EXPECT_FALSE(graphics::FadeDone());
  while (!graphics::FadeDone()) dos::Idle();
  const std::size_t seen_done = recorder.ticks().size();
  recorder.RunTicks(3);  // the tick goes on rewriting the same palette
  graphics::StopTimerFade();
  EXPECT_EQ(pc.machine().timer().current(), &TickRecorder::OnTick) << "the previous tick procedure is back";
  recorder.RunTicks(2);
  const auto& ticks = recorder.ticks();

  EXPECT_EQ(seen_done, c.done_tick);
  ASSERT_EQ(ticks.size(), c.done_tick + 5);
  for (std::size_t t = 0; t < c.done_tick + 3; ++t) {
    EXPECT_EQ(ticks[t].fade_done, t + 1 >= c.done_tick) << "tick " << t + 1;
    for (int k = 0; k < 768; ++k) {
      const auto& track = c.tracks[k % c.values.size()];
      const std::uint8_t want = track[std::min(t, track.size() - 1)];
      ASSERT_EQ(ticks[t].dac[k], want) << "tick " << t + 1 << ", component " << k;
    }
    // The palette went out right after a retrace began (768 port writes later).
    EXPECT_LT(ticks[t].since_retrace_ns, 1000000) << "tick " << t + 1;
  }
  // After StopTimerFade nothing writes the palette any more.
  EXPECT_EQ(ticks[c.done_tick + 4].dac, ticks[c.done_tick + 2].dac);
}

INSTANTIATE_TEST_SUITE_P(Fades, TimerFadeTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(TimerFade, FlashFromBlackLasts16TicksAndFallFromWhite33) {
  TestMachine pc;
  graphics::OpenGraphics();
  graphics::BlackPalette();
  const std::uint64_t t0 = pc.state().clock.ticks;
  graphics::FlashToWhite();
  while (!graphics::FadeDone()) dos::Idle();
  graphics::StopTimerFade();
  EXPECT_EQ(pc.state().clock.ticks - t0, 16u);

  graphics::Palette black{};
  const std::uint64_t t1 = pc.state().clock.ticks;
  const std::int64_t start = dos::VirtualNow();
  graphics::FallFromWhite(black);
  while (!graphics::FadeDone()) dos::Idle();
  graphics::StopTimerFade();
  EXPECT_EQ(pc.state().clock.ticks - t1, 33u);
  // 32 to 33 tick periods of 54.9 ms, plus one retrace wait inside the last.
  const double seconds = static_cast<double>(dos::VirtualNow() - start) / 1e9;
  EXPECT_GT(seconds, 32 / 18.2065);
  EXPECT_LT(seconds, 33 / 18.2065 + 1 / 70.0);
}

TEST(TimerFade, ClearPaletteZeroesAll768) {
  graphics::Palette p;
  p.fill(63);
  graphics::ClearPalette(p);
  EXPECT_EQ(p, graphics::Palette{});
}

}  // namespace
