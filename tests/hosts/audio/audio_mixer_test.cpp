// Frame packets into sound: the sample count of every frame, and where the
// music source joins.
#include "hosts/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosts/audio/speaker_synth.h"
#include "pc/machine.h"

namespace hosts {
namespace {

std::unique_ptr<pc::FramePacket> Packet(std::uint64_t frame) {
  auto p = std::make_unique<pc::FramePacket>();
  p->number = frame;
  p->time_ns = pc::Machine::RetraceStart(frame);
  p->speaker_events = 0;
  p->sound = pc::SoundDeviceState{};
  return p;
}

// 48 kHz pairs from the retrace of `first` to that of `last`, exactly.
std::int64_t PairsBetween(std::uint64_t first, std::uint64_t last) {
  return (pc::Machine::RetraceStart(last) - pc::Machine::RetraceStart(first)) * 48000 / 1000000000;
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
  void Skip(std::int64_t frames) { skipped += frames; }
  std::string log;
  bool playing = false;
  std::int64_t rendered = 0, skipped = 0;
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
      p->sound.start_frame = 5;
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
  EXPECT_EQ(player.skipped, 0);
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
  p0->sound = {1, true, 0, "/m.mod"};
  p0->speaker_events = 1;
  p0->events[0] = {pc::Machine::RetraceStart(0), 1193};  // 1 kHz from sample 0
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
  tone->events[0] = {pc::Machine::RetraceStart(0), 1193};  // 1 kHz from sample 0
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

// A player whose every sample says how far into the music it is.
class CountingPlayer {
 public:
  void Start(const std::string&) { position = 0; }
  void Stop() {}
  void Render(std::int16_t* stereo, int frames) {
    for (int i = 0; i < frames; ++i, ++position) stereo[2 * i] = stereo[2 * i + 1] = Sample(position);
  }
  void Skip(std::int64_t frames) { position += frames; }
  static std::int16_t Sample(std::int64_t at) { return static_cast<std::int16_t>(at % 20000 + 1); }
  std::int64_t position = 0;
};

// Music pairs of frames [first, last) fed to a fresh mixer, the module
// started at the retrace of frame `started`, indexed from frame 0's retrace.
std::vector<std::int16_t> MusicFrom(std::uint64_t first, std::uint64_t last, std::uint64_t started,
                                    std::int64_t* first_pair) {
  AudioMixer mixer(std::make_unique<MusicAdapter<CountingPlayer>>());
  std::vector<std::int16_t> out;
  for (std::uint64_t f = first; f < last; ++f) {
    auto p = Packet(f);
    if (f >= started) p->sound = {1, true, started, "/m.mod"};
    mixer.TakeFrame(*p, &out);
  }
  *first_pair = SpeakerSynth(pc::Machine::RetraceStart(0)).SampleAt(pc::Machine::RetraceStart(first));
  return out;
}

// A show seen from a later frame on (--scene) hears the music a show seen
// from power-on hears at those same moments, to the sample.
TEST(AudioMixer, MusicStartedBeforeTheFirstFrameIsJoinedWhereItIs) {
  struct Case {
    std::uint64_t started, first;
  };
  for (const Case c : {Case{5, 6}, Case{5, 400}, Case{123, 9000}, Case{0, 1}}) {
    std::int64_t full_at = 0, late_at = 0;
    const std::vector<std::int16_t> full = MusicFrom(0, c.first + 30, c.started, &full_at);
    const std::vector<std::int16_t> late = MusicFrom(c.first, c.first + 30, c.started, &late_at);
    ASSERT_GT(late.size(), 2u * 684 * 28);
    const std::size_t offset = 2 * static_cast<std::size_t>(late_at - full_at);
    ASSERT_LE(offset + late.size(), full.size()) << c.first;
    for (std::size_t i = 0; i < late.size(); ++i)
      ASSERT_EQ(late[i], full[offset + i]) << "frame " << c.first << " pair " << i / 2;
    EXPECT_NE(late[0], 0);  // music from the first pair on, not silence
  }
}

}  // namespace
}  // namespace hosts
