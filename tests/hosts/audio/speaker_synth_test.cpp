// The speaker as heard: pitch, band-limiting, clicks.
#include "hosts/audio/speaker_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dos/speaker.h"

namespace hosts {
namespace {

constexpr std::int64_t kMs = 1000000;  // ns

std::vector<std::int16_t> Render(const std::vector<pc::SpeakerEvent>& events, std::int64_t until_ns) {
  SpeakerSynth synth(0);
  std::vector<std::int16_t> out;
  synth.Render(events.data(), static_cast<std::uint32_t>(events.size()), until_ns, &out);
  return out;
}

int ZeroCrossings(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  int n = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
  return n;
}

// Amplitude of the component at `hz`, in int16 units. Hann-windowed, so a
// strong tone nearby does not leak into the answer.
double Magnitude(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double hz) {
  const double w = 2 * M_PI * hz / SpeakerSynth::kRate;
  const double n = static_cast<double>(to - from);
  double re = 0, im = 0;
  for (std::size_t i = from; i < to; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i - from) / n);
    re += hann * s[i] * std::cos(w * static_cast<double>(i));
    im -= hann * s[i] * std::sin(w * static_cast<double>(i));
  }
  return 4 * std::hypot(re, im) / n;
}

TEST(SpeakerSynth, ToneSoundsAtItsPitch) {
  for (std::uint32_t hz : {100u, 440u, 1000u, 3000u, 8000u, 12000u}) {
    const std::uint32_t divisor = dos::kPitHz / hz;
    const double actual = static_cast<double>(dos::kPitHz) / divisor;  // what the PIT really makes
    const auto s = Render({{0, divisor}}, 1100 * kMs);
    // One second, clear of the start: two crossings a cycle.
    const int crossings = ZeroCrossings(s, 4800, 4800 + 48000);
    EXPECT_NEAR(crossings, 2 * actual, 2.5) << hz << " Hz";
    EXPECT_GT(Magnitude(s, 4800, 4800 + 48000, actual), 0.9 * 4 / M_PI * SpeakerSynth::kAmplitude) << hz;
  }
}

TEST(SpeakerSynth, HighTonesDoNotAlias) {
  // A naive square at these pitches folds its third harmonic back below
  // 20 kHz at a third of the fundamental's amplitude (-9.5 dB).
  for (std::uint32_t divisor : {79u, 99u, 119u}) {  // 15.1, 12.1, 10.0 kHz
    const double f = static_cast<double>(dos::kPitHz) / divisor;
    const auto s = Render({{0, divisor}}, 600 * kMs);
    const double fundamental = Magnitude(s, 4800, 28800, f);
    const double alias = Magnitude(s, 4800, 28800, 48000 - 3 * f);
    EXPECT_LT(alias, fundamental * 0.001) << f << " Hz: alias at " << 48000 - 3 * f;  // below -60 dB
  }
}

TEST(SpeakerSynth, ClickLastsExactlyAsLongAsTheSpeakerIsOn) {
  // A 1 kHz tone switched on for 20 ms at 100 ms.
  const std::uint32_t d = dos::kPitHz / 1000;
  const auto s = Render({{100 * kMs, d}, {120 * kMs, 0}}, 200 * kMs);
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    if (std::abs(s[i]) > SpeakerSynth::kAmplitude / 4) {
      if (first < 0) first = i;
      last = i;
    }
  }
  ASSERT_GE(first, 0);
  const double ms = (last - first + 1) * 1000.0 / SpeakerSynth::kRate;
  EXPECT_NEAR(ms, 20.0, 0.2);
  EXPECT_NEAR(first, 4800 + SpeakerSynth::kDelay, 2);  // starts when switched on (plus the fixed delay)
  // Afterwards exactly silent: no offset left behind.
  for (std::size_t i = 5760 + 2 * SpeakerSynth::kDelay; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << i;
}

TEST(SpeakerSynth, VeryShortClicksStayCleanAndSettle) {
  // On for 10 us up to 5 ms: a bounded pulse, then exact silence.
  for (std::int64_t on_ns : {10000ll, 100000ll, 1000000ll, 5000000ll}) {
    const auto s = Render({{10 * kMs, 1193}, {10 * kMs + on_ns, 0}}, 40 * kMs);
    int peak = 0;
    for (auto v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_LE(peak, SpeakerSynth::kAmplitude * 12 / 10) << on_ns;
    EXPECT_GT(peak, 0) << on_ns;
    for (std::size_t i = 480 + 240 + 2 * SpeakerSynth::kDelay + 2; i < s.size(); ++i) ASSERT_EQ(s[i], 0) << on_ns;
  }
}

TEST(SpeakerSynth, UltrasonicToneIsHeardAsItsAverage) {
  const auto s = Render({{0, 20}, {50 * kMs, 0}}, 100 * kMs);  // 59.7 kHz
  for (auto v : s) ASSERT_EQ(v, 0);
}

TEST(SpeakerSynth, FrameByFrameRenderingMatchesOneGo) {
  // Tone changes inside and at the edges of frames.
  const std::vector<pc::SpeakerEvent> events = {{3 * kMs, 2711},        {14268073, 1500}, {20 * kMs, 0},
                                                {20 * kMs + 5000, 900}, {41 * kMs, 0},    {43 * kMs, 3000}};
  const auto whole = Render(events, 100 * kMs);
  SpeakerSynth synth(0);
  std::vector<std::int16_t> parts;
  std::size_t next = 0;
  for (std::int64_t end = 0; end < 100 * kMs;) {
    end = std::min<std::int64_t>(end + 14268073, 100 * kMs);  // one frame at a time
    std::size_t count = 0;
    while (next + count < events.size() && events[next + count].time_ns <= end) ++count;
    synth.Render(events.data() + next, static_cast<std::uint32_t>(count), end, &parts);
    next += count;
  }
  ASSERT_EQ(next, events.size());
  EXPECT_EQ(parts, whole);
}

}  // namespace
}  // namespace hosts
