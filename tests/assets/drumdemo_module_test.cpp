// DRUMDEMO.MOD as the build writes it: its shape as libxmp reads it, its
// loop, and the sound of it measured (levels, the drums' share).
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/audio/module_player.h"
#include "tests/support/music_support.h"

namespace {

using music_test::ModulePath;
using music_test::RmsDb;

constexpr int kPositions = 32;
constexpr double kPositionSeconds = 64 * 6 * 2.5 / 128;  // 64 rows of 6 ticks at 128 BPM: 7.5 s
constexpr std::size_t kPositionFrames = static_cast<std::size_t>(kPositionSeconds * hosts::kMusicRate);

class Xmp {
 public:
  Xmp() : c_(xmp_create_context()) {}
  ~Xmp() {
    if (started_) xmp_end_player(c_);
    if (loaded_) xmp_release_module(c_);
    xmp_free_context(c_);
  }
  bool Load() { return loaded_ = xmp_load_module(c_, ModulePath().c_str()) == 0; }
  bool Start() { return started_ = xmp_start_player(c_, hosts::kMusicRate, 0) == 0; }
  xmp_context get() { return c_; }

 private:
  xmp_context c_;
  bool loaded_ = false, started_ = false;
};

// The whole song once, through the player the hosts use.
const std::vector<std::int16_t>& WholeSong() {
  static const std::vector<std::int16_t> song = [] {
    hosts::ModulePlayer player;
    std::string error;
    std::vector<std::int16_t> s(2 * kPositions * kPositionFrames);
    if (player.Start(ModulePath(), &error)) player.Render(s.data(), static_cast<int>(s.size() / 2));
    return s;
  }();
  return song;
}

TEST(DrumdemoModule, LoadsAsAFourChannelProTrackerSongOfFourMinutes) {
  Xmp xmp;
  ASSERT_TRUE(xmp.Load()) << ModulePath();
  xmp_module_info info;
  xmp_get_module_info(xmp.get(), &info);
  const xmp_module& mod = *info.mod;
  EXPECT_STREQ(mod.type, "Protracker M.K.");
  EXPECT_EQ(mod.chn, 4);
  EXPECT_EQ(mod.len, kPositions);
  EXPECT_EQ(mod.pat, 17);
  EXPECT_EQ(mod.spd, 6);
  int used = 0;
  for (int i = 0; i < mod.smp; ++i) used += mod.xxs[i].len > 0;
  EXPECT_EQ(used, 9);  // kick, snare, two hats, crash, tom, bass, lead, chord
  // One sequence that plays every position once before it jumps back.
  ASSERT_EQ(info.num_sequences, 1);
  EXPECT_EQ(info.seq_data[0].duration, 240000);  // ms
}

TEST(DrumdemoModule, JumpsBackToTheSecondPositionAndPlaysOn) {
  Xmp xmp;
  ASSERT_TRUE(xmp.Load());
  ASSERT_TRUE(xmp.Start());
  xmp_frame_info fi;
  int last_pos = -1, loops = 0;
  double elapsed_ms = 0;
  for (int tick = 0; tick < 20000; ++tick) {  // ticks of 19.5 ms: 390 s
    ASSERT_EQ(xmp_play_frame(xmp.get()), 0);
    xmp_get_frame_info(xmp.get(), &fi);
    elapsed_ms += fi.frame_time / 1000.0;
    if (fi.loop_count > loops) {
      loops = fi.loop_count;
      EXPECT_EQ(last_pos, kPositions - 1);
      EXPECT_EQ(fi.pos, 1);
      EXPECT_NEAR(fi.time, 7500, 40) << "ms into the song";
      EXPECT_NEAR(elapsed_ms, 240000, 40) << "ms played";
    }
    last_pos = fi.pos;
  }
  EXPECT_EQ(loops, 1);
  // After the jump the song goes on with music, not silence.
  hosts::ModulePlayer player;
  std::string error;
  ASSERT_TRUE(player.Start(ModulePath(), &error)) << error;
  std::vector<std::int16_t> s(2 * (kPositions + 1) * kPositionFrames);
  player.Render(s.data(), static_cast<int>(s.size() / 2));
  EXPECT_GT(RmsDb(s, kPositions * kPositionFrames, (kPositions + 1) * kPositionFrames), -25);
}

TEST(DrumdemoModule, NeverClipsAndNoPositionIsQuiet) {
  const std::vector<std::int16_t>& s = WholeSong();
  int peak = 0;
  for (std::int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_LT(peak, 32767 * 9 / 10) << "headroom for the speaker";  // under -0.9 dBFS
  EXPECT_GT(peak, 32767 / 4);
  for (int p = 0; p < kPositions; ++p) {
    const double db = RmsDb(s, p * kPositionFrames, (p + 1) * kPositionFrames);
    EXPECT_GT(db, -24) << "position " << p;
    EXPECT_LT(db, -12) << "position " << p;
  }
}

// Renders the song with only `channels` (a bit mask) sounding.
std::vector<std::int16_t> Solo(unsigned channels, int positions) {
  Xmp xmp;
  std::vector<std::int16_t> s(2 * positions * kPositionFrames);
  if (!xmp.Load() || !xmp.Start()) return s;
  xmp_set_player(xmp.get(), XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  for (int ch = 0; ch < 4; ++ch) xmp_channel_mute(xmp.get(), ch, (channels >> ch & 1) ? 0 : 1);
  xmp_play_buffer(xmp.get(), s.data(), static_cast<int>(s.size() * 2), 0);
  return s;
}

// Fraction of the energy of the mono mix below `hz` (one-pole low-pass,
// twice) or, with `above`, what is left above it.
double BandShare(const std::vector<std::int16_t>& s, double hz, bool above) {
  const double a = 1 - std::exp(-2 * M_PI * hz / hosts::kMusicRate);
  double lp1 = 0, lp2 = 0, band = 0, all = 0;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    const double m = (s[i] + s[i + 1]) / 2.0;
    lp1 += a * (m - lp1);
    lp2 += a * (lp1 - lp2);
    const double part = above ? m - lp2 : lp2;
    band += part * part;
    all += m * m;
  }
  return all > 0 ? band / all : 0;
}

TEST(DrumdemoModule, DrumsCarryTheGroove) {
  constexpr int kSpan = 16;  // the first two minutes
  const std::vector<std::int16_t> drums = Solo(0b0001, kSpan), hats = Solo(0b0010, kSpan);
  const std::vector<std::int16_t>& song = WholeSong();
  const std::size_t end = kSpan * kPositionFrames;
  const double mix_db = RmsDb(song, 0, end);
  // Kick, snare and toms are within 6 dB of the whole mix, and the kick's
  // weight is low: a good part of that channel's energy lies below 150 Hz.
  EXPECT_GT(RmsDb(drums, 0, end), mix_db - 6);
  EXPECT_GT(BandShare(drums, 150, false), 0.25);
  // The hats are bright: most of their energy lies above 4 kHz.
  EXPECT_GT(RmsDb(hats, 0, end), mix_db - 24);
  EXPECT_GT(BandShare(hats, 4000, true), 0.5);
  // A drum hit in every half bar, the half-time bridge included.
  const std::size_t half_bar = kPositionFrames / 8;
  for (std::size_t b = 0; b < end / half_bar; ++b)
    EXPECT_GT(RmsDb(drums, b * half_bar, (b + 1) * half_bar), -40) << "half bar " << b;
}

}  // namespace
