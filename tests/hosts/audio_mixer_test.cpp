// Frame packets into sound: the sample count of every frame, and where the
// music source joins.
#include "hosts/audio_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace platform {
namespace {

std::unique_ptr<FramePacket> Packet(std::uint64_t frame) {
  auto p = std::make_unique<FramePacket>();
  p->number = frame;
  p->time_ns = Machine::RetraceStart(frame);
  p->speaker_events = 0;
  p->sound = SoundDeviceState{};
  return p;
}

// 48 kHz pairs from the retrace of `first` to that of `last`, exactly.
std::int64_t PairsBetween(std::uint64_t first, std::uint64_t last) {
  return (Machine::RetraceStart(last) - Machine::RetraceStart(first)) * 48000 / 1000000000;
}

TEST(AudioMixer, EveryFrameGetsItsShareOfSamplesAndNoneIsLost) {
  AudioMixer mixer(nullptr);
  std::vector<std::int16_t> out;
  const std::uint64_t first = 3, frames = 701;  // ten seconds
  for (std::uint64_t f = first; f < first + frames; ++f) {
    const int n = mixer.TakeFrame(*Packet(f), &out);
    if (f == first)
      EXPECT_EQ(n, 0);  // sample 0 is its retrace
    else
      EXPECT_TRUE(n == 684 || n == 685) << n;
  }
  const int last = mixer.Finish(&out);
  EXPECT_TRUE(last == 684 || last == 685) << last;
  EXPECT_EQ(mixer.samples(), PairsBetween(first, first + frames));
  EXPECT_EQ(static_cast<std::int64_t>(out.size()), 2 * mixer.samples());
  // 25175000/359200 frames a second: 684.87 pairs a frame on average.
  EXPECT_NEAR(static_cast<double>(mixer.samples()) / frames, 48000.0 * 359200 / 25175000, 0.01);
}

// A player as the module player is shaped: start/stop by path, render adds nothing else.
class FakePlayer {
 public:
  void Start(const std::string& path) { log += "start " + path + ";"; playing = true; }
  void Stop() { log += "stop;"; playing = false; }
  void Render(std::int16_t* stereo, int frames) {
    for (int i = 0; i < frames; ++i) {
      stereo[2 * i] = 1000;
      stereo[2 * i + 1] = -1000;
    }
    rendered += frames;
  }
  std::string log;
  bool playing = false;
  std::int64_t rendered = 0;
};

TEST(AudioMixer, MusicPlaysFromTheFrameItIsStartedInUntilItIsStopped) {
  auto adapter = std::make_unique<MusicAdapter<FakePlayer>>();
  FakePlayer& player = adapter->player();
  AudioMixer mixer(std::move(adapter));  // the whole seam: one line
  std::vector<std::int16_t> out;
  std::vector<std::int64_t> frame_start;
  for (std::uint64_t f = 0; f < 20; ++f) {
    auto p = Packet(f);
    if (f >= 5) {
      p->sound.serial = 1;
      p->sound.playing = true;
      std::strcpy(p->sound.module_path, "/show/DRUMDEMO.MOD");
    }
    if (f >= 12) {
      p->sound.serial = 2;
      p->sound.playing = false;
    }
    frame_start.push_back(static_cast<std::int64_t>(out.size() / 2));
    mixer.TakeFrame(*p, &out);
  }
  EXPECT_EQ(player.log, "start /show/DRUMDEMO.MOD;stop;");
  // Frame 5's retrace starts the music: its sound is the pairs taken with packet 6 on.
  const std::int64_t on = frame_start[6], off = frame_start[13];
  EXPECT_EQ(player.rendered, off - on);
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(out.size() / 2); ++i) {
    const bool music = i >= on && i < off;
    ASSERT_EQ(out[2 * i], music ? 1000 : 0) << i;
    ASSERT_EQ(out[2 * i + 1], music ? -1000 : 0) << i;
  }
}

TEST(AudioMixer, SpeakerAndMusicAddUp) {
  auto adapter = std::make_unique<MusicAdapter<FakePlayer>>();
  AudioMixer mixer(std::move(adapter));
  std::vector<std::int16_t> out;
  auto p0 = Packet(0);
  p0->sound = {1, true, "/m.mod"};
  p0->speaker_events = 1;
  p0->events[0] = {Machine::RetraceStart(0), 1193};  // 1 kHz from sample 0
  mixer.TakeFrame(*p0, &out);
  auto p1 = Packet(1);
  p1->sound = p0->sound;
  mixer.TakeFrame(*p1, &out);
  ASSERT_EQ(static_cast<std::int64_t>(out.size()), 2 * PairsBetween(0, 1));
  // Left is speaker + 1000, right speaker - 1000, everywhere.
  bool saw_high = false, saw_low = false;
  for (std::size_t i = 0; i < out.size() / 2; ++i) {
    ASSERT_EQ(out[2 * i] - out[2 * i + 1], 2000) << i;
    saw_high |= out[2 * i + 1] > 4000;
    saw_low |= out[2 * i + 1] < -6000;
  }
  EXPECT_TRUE(saw_high && saw_low);
}

// The window's mute and volume, against a mixer left at full gain: silence
// after a one-frame ramp, then a quarter of every sample at 50%.
TEST(AudioMixer, GainRampsOverOneFrameToSilenceAndScalesEverySampleByTheVolume) {
  AudioMixer mixer(nullptr), reference(nullptr);
  auto tone = Packet(0);
  tone->speaker_events = 1;
  tone->events[0] = {Machine::RetraceStart(0), 1193};  // 1 kHz from sample 0
  std::vector<std::int16_t> out, ref;
  mixer.TakeFrame(*tone, &out);
  reference.TakeFrame(*tone, &ref);
  auto frame = [&](std::uint64_t number, double gain) {
    mixer.SetGain(gain);
    out.clear();
    ref.clear();
    mixer.TakeFrame(*Packet(number), &out);
    reference.TakeFrame(*Packet(number), &ref);
    ASSERT_EQ(out.size(), ref.size());
  };
  frame(1, 1);
  EXPECT_EQ(out, ref);
  frame(2, 0);  // the ramp down: as loud at its start, silent at its end
  EXPECT_NEAR(out[0], ref[0], std::abs(ref[0]) / 100 + 1);
  EXPECT_EQ(out[out.size() - 2], 0);
  frame(3, 0);
  EXPECT_EQ(out, std::vector<std::int16_t>(ref.size(), 0));
  frame(4, GainForVolume(50));
  frame(5, GainForVolume(50));
  int loud = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i], std::lround(ref[i] * 0.25)) << i;
    loud = std::max(loud, std::abs(static_cast<int>(ref[i])));
  }
  EXPECT_GT(loud, 1000);  // there was a tone to scale
  frame(6, GainForVolume(100));
  frame(7, GainForVolume(100));
  EXPECT_EQ(out, ref);
  EXPECT_EQ(GainForVolume(0), 0);
}

}  // namespace
}  // namespace platform
