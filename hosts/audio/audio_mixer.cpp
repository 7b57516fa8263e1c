#include "hosts/audio/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "pc/machine.h"
#include "hosts/audio/module_player.h"

namespace hosts {

// The one place a music source is chosen.
std::unique_ptr<MusicSource> MakeMusicSource() { return std::make_unique<MusicAdapter<ModulePlayer>>(); }

AudioMixer::AudioMixer(std::unique_ptr<MusicSource> music) : music_(std::move(music)) {}

int AudioMixer::TakeFrame(const pc::FramePacket& packet, std::vector<std::int16_t>* stereo) {
  if (!started_) {
    // Sample 0 is this retrace: changes logged before it only set the starting state.
    started_ = true;
    speaker_ = SpeakerSynth(packet.time_ns);
    applied_gain_ = gain_;  // a show that starts muted starts silent: no fade from full
  }
  const int n = Mix(packet.events, packet.speaker_events, packet.time_ns, stereo);
  last_frame_ = packet.number;
  // The module starts (or stops) at this retrace: after the sound before it.
  FollowSoundDevice(packet.sound, packet.number);
  return n;
}

int AudioMixer::Finish(std::vector<std::int16_t>* stereo) {
  if (!started_) return 0;
  return Mix(nullptr, 0, pc::Machine::RetraceStart(last_frame_ + 1), stereo);
}

int AudioMixer::Mix(const pc::SpeakerEvent* events, std::uint32_t count, std::int64_t until_ns,
                    std::vector<std::int16_t>* stereo) {
  mono_.clear();
  const int n = speaker_.Render(events, count, until_ns, &mono_);
  const std::size_t first = stereo->size();
  stereo->resize(first + 2 * static_cast<std::size_t>(n));
  std::int16_t* out = stereo->data() + first;
  if (music_ && music_playing_) {
    music_buf_.assign(2 * static_cast<std::size_t>(n), 0);
    music_->Render(music_buf_.data(), n);
    for (int i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        const int v = mono_[i] + music_buf_[2 * i + c];
        out[2 * i + c] = static_cast<std::int16_t>(std::clamp(v, -32768, 32767));
      }
    }
  } else {
    for (int i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = mono_[i];
  }
  if (gain_ != 1 || applied_gain_ != 1) {
    for (int i = 0; i < n; ++i) {
      const double g = applied_gain_ + (gain_ - applied_gain_) * (i + 1) / n;
      for (int c = 0; c < 2; ++c) out[2 * i + c] = static_cast<std::int16_t>(std::lround(out[2 * i + c] * g));
    }
    if (n > 0) applied_gain_ = gain_;
  }
  samples_ += n;
  return n;
}

void AudioMixer::SetGain(double gain) { gain_ = std::clamp(gain, 0.0, 1.0); }

double GainForVolume(int percent) {
  const double v = std::clamp(percent, 0, 100) / 100.0;
  return v * v;
}

void AudioMixer::FollowSoundDevice(const pc::SoundDeviceState& sound, std::uint64_t frame) {
  if (sound.serial == sound_serial_) return;
  sound_serial_ = sound.serial;
  music_playing_ = sound.playing && sound.module_path[0];
  if (!music_) return;
  if (!music_playing_) {
    music_->Stop();
    return;
  }
  music_->Start(sound.module_path);
  if (sound.start_frame < frame) {
    // Samples counted from frame 0's retrace, as a run seen from power-on
    // counts them, so the module is exactly where that run has it.
    const SpeakerSynth from_power_on(pc::Machine::RetraceStart(0));
    music_->Skip(from_power_on.SampleAt(pc::Machine::RetraceStart(frame)) -
                 from_power_on.SampleAt(pc::Machine::RetraceStart(sound.start_frame)));
  }
}

}  // namespace hosts
