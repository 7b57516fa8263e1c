// The module player the hosts use: sample-exact output however the reads
// are split, and starting and stopping on the device's word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/audio/module_player.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/music_support.h"
#include "tests/support/scratch_dir.h"

namespace {

using music_test::ModulePath;
using music_test::RmsDb;

constexpr int kSeconds = 12;
constexpr int kFrames = kSeconds * hosts::kMusicRate;

std::vector<std::int16_t> Render(hosts::ModulePlayer& player, const std::vector<int>& reads) {
  std::vector<std::int16_t> out(2 * kFrames);
  int at = 0;
  for (std::size_t i = 0; at < kFrames; ++i) {
    const int n = std::min(reads[i % reads.size()], kFrames - at);
    player.Render(out.data() + 2 * at, n);
    at += n;
  }
  return out;
}

std::vector<std::int16_t> RenderFresh(const std::vector<int>& reads) {
  hosts::ModulePlayer player;
  std::string error;
  EXPECT_TRUE(player.Start(ModulePath(), &error)) << error;
  return Render(player, reads);
}

TEST(ModulePlayer, SameSamplesHoweverTheReadsAreSplit) {
  const std::vector<std::int16_t> whole = RenderFresh({kFrames});
  EXPECT_GT(RmsDb(whole, 0, kFrames), -30);
  // A video frame's share (684 or 685), an audio callback's, odd sizes and single frames.
  const std::vector<std::vector<int>> splits = {{684, 685, 685}, {1024}, {1, 2, 3, 4999, 7}, {48000, 1}};
  for (const auto& reads : splits) EXPECT_TRUE(RenderFresh(reads) == whole) << "first read " << reads[0];
}

// A host joining the music late (a show started at a scene) skips to where it is.
TEST(ModulePlayer, SkippingIsRenderingWithoutTheSamples) {
  const std::vector<std::int16_t> whole = RenderFresh({kFrames});
  for (const int skip : {1, 4095, 4096, 4097, 5 * hosts::kMusicRate + 17}) {
    hosts::ModulePlayer player;
    ASSERT_TRUE(player.Start(ModulePath()));
    player.Skip(skip);
    std::vector<std::int16_t> rest(2 * static_cast<std::size_t>(kFrames - skip));
    player.Render(rest.data(), kFrames - skip);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + 2 * skip)) << "skipped " << skip;
  }
}

TEST(ModulePlayer, FollowsTheDeviceSerial) {
  pc::SoundDeviceState device;
  std::snprintf(device.module_path, sizeof device.module_path, "%s", ModulePath().c_str());
  hosts::ModulePlayer player;
  std::vector<std::int16_t> a(2 * 4800), b(2 * 4800);

  player.Follow(device);  // serial 0: power-on, nothing to play
  player.Render(a.data(), 4800);
  EXPECT_EQ(RmsDb(a, 0, 4800), -200);

  device.serial = 1;
  device.playing = true;
  player.Follow(device);
  ASSERT_TRUE(player.playing());
  player.Render(a.data(), 4800);
  player.Follow(device);  // the same serial in the next frame: the song plays on
  player.Render(b.data(), 4800);
  EXPECT_FALSE(a == b);

  device.serial = 2;
  device.playing = false;
  player.Follow(device);
  EXPECT_FALSE(player.playing());
  player.Render(b.data(), 4800);
  EXPECT_EQ(RmsDb(b, 0, 4800), -200);

  device.serial = 3;  // started again: from the first row
  device.playing = true;
  player.Follow(device);
  player.Render(b.data(), 4800);
  EXPECT_TRUE(a == b);
}

TEST(ModulePlayer, AModuleThatCannotLoadLeavesSilence) {
  const testing_support::ScratchDir scratch;
  const music_test::fs::path junk = scratch / "JUNK.MOD";
  std::ofstream(junk) << std::string(3000, 'x');
  // Right signature, patterns and samples cut off.
  const std::string module = music_test::Slurp(ModulePath());
  const music_test::fs::path cut = scratch / "CUT.MOD";
  std::ofstream(cut, std::ios::binary) << module.substr(0, 1200);
  // Not regular files: the player must not wait on the FIFO for a writer.
  const music_test::fs::path folder = scratch / "FOLDER.MOD";
  music_test::fs::create_directory(folder);
  const music_test::fs::path fifo_path = scratch / "FIFO.MOD";
  testing_support::FifoGuard fifo(fifo_path.string());
  ASSERT_TRUE(fifo.made());
  for (const music_test::fs::path& bad :
       {music_test::fs::path("/nonexistent/DRUMDEMO.MOD"), junk, cut, folder, fifo_path}) {
    hosts::ModulePlayer player;
    std::string error;
    EXPECT_FALSE(player.Start(bad, &error)) << bad;
    EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(player.playing());
    // Following the device, the player says so once on standard error.
    pc::SoundDeviceState device;
    device.serial = 1;
    device.playing = true;
    std::snprintf(device.module_path, sizeof device.module_path, "%s", bad.c_str());
    testing::internal::CaptureStderr();
    player.Follow(device);
    player.Follow(device);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "music: " + error + "\n");
    std::vector<std::int16_t> s(2 * 1000, 1);
    player.Render(s.data(), 1000);
    EXPECT_EQ(RmsDb(s, 0, 1000), -200) << bad;
  }
  EXPECT_FALSE(fifo.released()) << "the player waited on the FIFO";
}

}  // namespace
