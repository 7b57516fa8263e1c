// The sound device as a host sees it through the frame packets: the music
// starts at the frame in which the start shows, stops at the frame after the
// stop, and the samples are the same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dos/clock.h"
#include "dos/sound_device.h"
#include "hosts/audio/module_player.h"
#include "tests/support/frame_host.h"
#include "tests/support/music_support.h"

namespace {

using music_test::ModulePath;
using music_test::RmsDb;

// Samples at 48 kHz up to the start of frame f (frames at 25175000 / 359200 Hz).
std::size_t SamplesBefore(std::uint64_t f) { return f * 48000 * 359200 / 25175000; }

// What a host does with each frame packet: follow the device, then take the
// frame's share of samples (684 or 685).
std::vector<std::int16_t> HostAudio(const std::function<void()>& program) {
  testing_support::TestMachine pc;
  std::vector<std::int16_t> audio;
  hosts::ModulePlayer music;
  auto take = [&](const pc::FramePacket& packet) {
    music.Follow(packet.sound);
    const auto n = static_cast<int>(SamplesBefore(packet.number + 1) - SamplesBefore(packet.number));
    const std::size_t at = audio.size();
    audio.resize(at + 2 * static_cast<std::size_t>(n));
    music.Render(audio.data() + at, n);
  };
  testing_support::RunWithFrameHost(pc, take, program);
  return audio;
}

TEST(SoundDevice, HostsHearTheMusicFromTheFrameItStartsUntilItStops) {
  auto program = [] {
    dos::Delay(500);
    ASSERT_TRUE(dos::StartModule(ModulePath()));
    dos::Delay(3000);
    dos::StopModule();
    dos::Delay(1000);
  };
  const std::vector<std::int16_t> a = HostAudio(program);
  const std::size_t frames = a.size() / 2;
  ASSERT_NEAR(static_cast<double>(frames), 4.5 * 48000, 48000 * 0.05);

  // Silence before the start; music from the first frame whose retrace
  // comes after it, sample for sample the song's beginning; silence again
  // from the frame after the stop.
  // Retraces: frame 34 at 0.4982 s, 35 at 0.5125 s; 244 at 3.4945 s, 245 at 3.5088 s.
  const std::size_t start = SamplesBefore(35), stop = SamplesBefore(245);
  EXPECT_EQ(RmsDb(a, 0, start), -200);
  EXPECT_GT(RmsDb(a, start, stop), -25);
  EXPECT_EQ(RmsDb(a, stop, frames), -200);
  hosts::ModulePlayer direct;
  std::string error;
  ASSERT_TRUE(direct.Start(ModulePath(), &error)) << error;
  std::vector<std::int16_t> song(2 * (stop - start));
  direct.Render(song.data(), static_cast<int>(stop - start));
  EXPECT_TRUE(std::equal(song.begin(), song.end(), a.begin() + 2 * static_cast<std::ptrdiff_t>(start)));

  // The same run again: the same samples.
  EXPECT_TRUE(HostAudio(program) == a);
}

}  // namespace
