// Title cards in an in-process machine: the fade-in, hold and fade-out as the
// DAC shows them tick by tick, the read-back of the working palette, the
// white-in and white-out cards, and a missing card.
#include "main/title_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "main/working_palette.h"
#include "dos/clock.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/show_files.h"
#include "tests/support/tick_recorder.h"

using title::CardEdge;
using title::ShowTitleCard;

namespace {

using testing_support::InDirectory;
using testing_support::ScratchDir;
using testing_support::TestMachine;
using testing_support::TickRecorder;

constexpr double kTick = 65536.0 / 1193182;  // s
constexpr double kFrame = 1 / 70.086;        // s

double Seconds(std::int64_t ns) { return static_cast<double>(ns) / 1e9; }

std::vector<std::uint8_t> Uniform(std::uint8_t v) { return std::vector<std::uint8_t>(768, v); }

// What FadeIn with step 1 leaves on the DAC: one below, zero stays zero.
std::vector<std::uint8_t> ReadBack(const graphics::Palette& file) {
  std::vector<std::uint8_t> out(768);
  for (int k = 0; k < 768; ++k) out[k] = file[k] ? static_cast<std::uint8_t>(file[k] - 1) : 0;
  return out;
}

class TitleCard : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteWux01(dir_ / "CARD.WUX", testing_support::CardPalette(), testing_support::CardPixels(3));
    graphics::OpenGraphics();
  }

  ScratchDir dir_;
  InDirectory in_dir_{dir_.path()};
  TestMachine pc_;
};

TEST_F(TitleCard, FadesInOver62PacedStepsHoldsThenFadesOutToBlack) {
  graphics::BlackPalette();
  const graphics::Palette file = testing_support::CardPalette();
  const std::vector<std::uint8_t> shown = ReadBack(file);
  TickRecorder rec;
  const std::int64_t start = dos::VirtualNow();
  ShowTitleCard("CARD.WUX", CardEdge::kBlack, CardEdge::kBlack);
  const std::int64_t end = dos::VirtualNow();
  const auto& t = rec.ticks();
  ASSERT_GT(t.size(), 100u);

  // The card is on the screen and the working palette is the read-back.
  const std::vector<std::uint8_t> pixels = testing_support::CardPixels(3);
  EXPECT_EQ(std::memcmp(graphics::Screen().pixels, pixels.data(), pixels.size()), 0);
  EXPECT_EQ(std::vector<std::uint8_t>(kambrel::WorkingPalette().begin(), kambrel::WorkingPalette().end()), shown);
  EXPECT_EQ(std::vector<std::uint8_t>(pc_.vga().dac.Components(), pc_.vga().dac.Components() + 768), Uniform(0));

  // Fade-in: component 63 counts the passes. Pass n lands after n-1 pauses of
  // 30 ms, each with at most one frame of retrace wait before the next write.
  std::size_t first_full = t.size(), last_full = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].dac == shown) {
      first_full = std::min(first_full, i);
      last_full = i;
    }
  }
  ASSERT_LT(first_full, t.size()) << "the card never showed its full palette";
  std::int64_t first_write = -1;
  for (std::size_t i = 0; i < first_full; ++i) {
    const int passes = t[i].dac[63];  // entry 21, blue: 63 in the file
    if (passes == 0) continue;
    if (first_write < 0) first_write = t[i].time_ns - static_cast<std::int64_t>(0.045e9);
    const double since = Seconds(t[i].time_ns - start);
    EXPECT_GE(passes, static_cast<int>((since - 0.040) / (0.030 + kFrame)) - 1) << "at " << since << " s";
    EXPECT_LE(passes, static_cast<int>(since / 0.030) + 1) << "at " << since << " s";
    for (int k = 0; k < 768; ++k) EXPECT_EQ(t[i].dac[k], std::min<int>(passes, shown[k])) << "component " << k;
  }
  EXPECT_EQ(t[first_full].dac[63], 62);  // 62 passes in all
  const double fade_in = Seconds(t[first_full].time_ns - start);
  EXPECT_GT(fade_in, 61 * 0.030);
  EXPECT_LT(fade_in, 0.050 + 62 * (0.030 + kFrame) + kTick);

  // Hold: 2.5 s (plus the last pause of the fade-in) between the last step
  // in and the first step out, seen through samples one tick apart.
  ASSERT_LT(last_full + 1, t.size());
  const double hold = Seconds(t[last_full + 1].time_ns - t[first_full].time_ns);
  EXPECT_GT(hold, 2.530 - kTick);
  EXPECT_LT(hold, 2.530 + kFrame + kTick);

  // Fade-out: every component goes down together, one step per pass.
  for (std::size_t i = last_full + 1; i < t.size(); ++i) {
    const int gone = shown[63] - t[i].dac[63];
    if (t[i].dac == Uniform(0)) break;
    for (int k = 0; k < 768; ++k) ASSERT_EQ(t[i].dac[k], std::max(0, shown[k] - gone)) << "component " << k;
  }
  const double total = Seconds(end - start);
  EXPECT_GT(total, 2 * 62 * 0.030 + 2.5);
  EXPECT_LT(total, 0.050 + 2 * 62 * (0.030 + kFrame) + 2.5);
}

TEST_F(TitleCard, WhiteInFromABlackScreenJumpsTo61ThenDarkensAndWhiteOutEndsWhite) {
  graphics::BlackPalette();
  const std::vector<std::uint8_t> shown = ReadBack(testing_support::CardPalette());
  TickRecorder rec;
  ShowTitleCard("CARD.WUX", CardEdge::kWhite, CardEdge::kWhite);
  const auto& t = rec.ticks();

  // The fall from white: 61, 59, .. 1, 0 in 32 ticks, done in the 33rd.
  std::size_t i = 0;
  while (i < t.size() && t[i].dac == Uniform(0) && !t[i].fade_done) ++i;
  ASSERT_LT(i + 33, t.size());
  for (int n = 1; n <= 32; ++n, ++i) {
    EXPECT_EQ(t[i].dac, Uniform(static_cast<std::uint8_t>(std::max(0, 63 - 2 * n)))) << "fall tick " << n;
    EXPECT_FALSE(t[i].fade_done) << "fall tick " << n;
  }
  EXPECT_EQ(t[i].dac, Uniform(0));
  EXPECT_TRUE(t[i].fade_done) << "FadeDone with the 33rd tick";

  // Then the card as usual, and the flash to white from the read-back
  // palette: 16 ticks for its black entries.
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [&](const auto& s) { return s.dac == shown; }));
  std::size_t last_shown = 0;
  for (std::size_t k = 0; k < t.size(); ++k)
    if (t[k].dac == shown) last_shown = k;
  ASSERT_EQ(t.size() - last_shown - 1, 16u) << "flash ticks";
  EXPECT_EQ(t.back().dac, Uniform(63));
  EXPECT_TRUE(t.back().fade_done);
  EXPECT_EQ(std::vector<std::uint8_t>(kambrel::WorkingPalette().begin(), kambrel::WorkingPalette().end()), shown);
  EXPECT_EQ(pc_.machine().timer().current(), &TickRecorder::OnTick) << "the fade's tick is gone";
}

TEST_F(TitleCard, MissingCardEndsTheProgramInGraphicsModeWithTheDispatchersLine) {
  graphics::BlackPalette();
  testing::internal::CaptureStdout();
  const int code = TestMachine::ExitCodeOf([] { ShowTitleCard("NOCARD.WUX", CardEdge::kBlack, CardEdge::kBlack); });
  dos::FlushConsoleCopy();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "I/O error or File not WUX01,WUX03 or WUX04 !\n");
  EXPECT_TRUE(pc_.vga().GraphicsMode());
}

}  // namespace
