// The show's sound, frame by frame: the speaker log of each frame packet
// rendered as a band-limited square wave, plus the music device, mixed to
// 48 kHz stereo. The window host plays what comes out, the recorder writes it.
//
// Timing: sample 0 is the retrace of the first packet. A packet carries the
// speaker changes since the previous retrace, so taking packet n yields the
// sound from retrace n-1 to retrace n (684 or 685 samples), and Finish() adds
// the sound of the last frame. Video frame k and its sound thus start together.
// The first packet may come late (a show started at a scene): a module
// started before it plays from where it would be at that retrace.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/host_link.h"
#include "hosts/audio/speaker_synth.h"

namespace hosts {

// The music device's voice: a module player rendering 48 kHz stereo. The
// mixer starts and stops it as the sound device state of the packets says.
class MusicSource {
 public:
  virtual ~MusicSource() = default;
  virtual void Start(const std::string& module_path) = 0;
  virtual void Stop() = 0;
  // Adds nothing itself: writes `frames` stereo sample pairs (L, R) to `stereo`.
  virtual void Render(std::int16_t* stereo, int frames) = 0;
  // Moves on by `frames` sample pairs as Render would, without the samples.
  virtual void Skip(std::int64_t frames) = 0;
};

// Fits any player with Start(path), Stop() and Render(int16_t*, int) to the mixer.
template <class Player>
class MusicAdapter : public MusicSource {
 public:
  template <class... Args>
  explicit MusicAdapter(Args&&... args) : player_(std::forward<Args>(args)...) {}
  void Start(const std::string& module_path) override { player_.Start(module_path); }
  void Stop() override { player_.Stop(); }
  void Render(std::int16_t* stereo, int frames) override { player_.Render(stereo, frames); }
  void Skip(std::int64_t frames) override { player_.Skip(frames); }
  Player& player() { return player_; }

 private:
  Player player_;
};

// Gain of a volume in percent (0..100): the square, so equal steps sound
// about equally large (50% is -12 dB).
double GainForVolume(int percent);

// The music source every host mixes in (nullptr while there is none).
std::unique_ptr<MusicSource> MakeMusicSource();

class AudioMixer {
 public:
  static constexpr int kRate = SpeakerSynth::kRate;

  explicit AudioMixer(std::unique_ptr<MusicSource> music = MakeMusicSource());

  // Appends the sound ending at this packet's retrace to `stereo` (L, R
  // pairs); returns the number of pairs. Packets come in order.
  int TakeFrame(const pc::FramePacket& packet, std::vector<std::int16_t>* stereo);
  // Appends the sound of the last frame taken, up to the retrace after it.
  int Finish(std::vector<std::int16_t>* stereo);

  std::int64_t samples() const { return samples_; }  // pairs handed out so far

  // Scales the sound from the next frame taken on: 0 silence, 1 as mixed
  // (the default, which leaves every sample as it is). The change is ramped
  // across that frame, so it never clicks. The window's volume and mute.
  void SetGain(double gain);

 private:
  int Mix(const pc::SpeakerEvent* events, std::uint32_t count, std::int64_t until_ns,
          std::vector<std::int16_t>* stereo);
  void FollowSoundDevice(const pc::SoundDeviceState& sound, std::uint64_t frame);

  std::unique_ptr<MusicSource> music_;
  bool started_ = false;
  SpeakerSynth speaker_;
  std::uint64_t last_frame_ = 0;
  std::uint32_t sound_serial_ = 0;
  bool music_playing_ = false;
  std::int64_t samples_ = 0;
  double gain_ = 1, applied_gain_ = 1;  // asked for; reached at the end of the last frame
  std::vector<std::int16_t> mono_;
  std::vector<std::int16_t> music_buf_;
};

}  // namespace hosts
