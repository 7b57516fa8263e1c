#include "hosts/audio/audio_output.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace hosts {

std::unique_ptr<AudioOutput> AudioOutput::Open(std::string* error) {
  // No sound card and no sound server to reach: say so, without the
  // sound libraries' own complaints on the terminal.
  const auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  if (!set("SDL_AUDIODRIVER") && !set("PULSE_SERVER") && access("/dev/snd", F_OK) != 0) {
    *error = "no sound device";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<AudioOutput> out(new AudioOutput());
  SDL_AudioSpec want = {};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceFrames;
  want.callback = &AudioOutput::Callback;
  want.userdata = out.get();
  SDL_AudioSpec have;
  out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if the card differs
  if (out->device_ == 0) {
    *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_PauseAudioDevice(out->device_, 0);
  return out;
}

AudioOutput::~AudioOutput() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

int AudioOutput::QueuedFrames() const {
  return static_cast<int>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

void AudioOutput::Write(const std::int16_t* stereo, int frames) {
  std::uint64_t w = written_.load(std::memory_order_relaxed);
  for (int i = 0; i < frames; ++i, ++w) {
    const std::size_t at = 2 * (w & (kCapacity - 1));
    ring_[at] = stereo[2 * i];
    ring_[at + 1] = stereo[2 * i + 1];
  }
  written_.store(w, std::memory_order_release);
}

void AudioOutput::Push(const std::int16_t* stereo, int frames) {
  if (frames <= 0) return;
  if (starved_.exchange(false, std::memory_order_acq_rel)) {
    // Start, or the show fell behind: hold the last level for a short
    // cushion so the next frames arrive before the device runs dry again.
    std::int16_t pad[2 * 64];
    for (int i = 0; i < 64; ++i) {
      pad[2 * i] = last_pushed_[0];
      pad[2 * i + 1] = last_pushed_[1];
    }
    for (int left = kPrimeFrames; left > 0; left -= 64) Write(pad, std::min(left, 64));
  }
  // Ahead of the device (a burst of frames): drop the front of this block.
  const int room = kMaxFrames - QueuedFrames();
  const int skip = std::clamp(frames - room, 0, frames);
  Write(stereo + 2 * skip, frames - skip);
  last_pushed_[0] = stereo[2 * (frames - 1)];
  last_pushed_[1] = stereo[2 * (frames - 1) + 1];
}

void AudioOutput::Callback(void* self, std::uint8_t* stream, int bytes) {
  static_cast<AudioOutput*>(self)->Fill(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}

void AudioOutput::Fill(std::int16_t* out, int frames) {
  std::uint64_t r = read_.load(std::memory_order_relaxed);
  const std::uint64_t w = written_.load(std::memory_order_acquire);
  const int have = static_cast<int>(std::min<std::uint64_t>(w - r, static_cast<std::uint64_t>(frames)));
  for (int i = 0; i < have; ++i, ++r) {
    const std::size_t at = 2 * (r & (kCapacity - 1));
    out[2 * i] = ring_[at];
    out[2 * i + 1] = ring_[at + 1];
  }
  if (have > 0) {
    hold_[0] = out[2 * (have - 1)];
    hold_[1] = out[2 * (have - 1) + 1];
  }
  read_.store(r, std::memory_order_release);
  if (have < frames) {
    // Nothing to play: hold the level (a drop to zero would click).
    for (int i = have; i < frames; ++i) {
      out[2 * i] = hold_[0];
      out[2 * i + 1] = hold_[1];
    }
    if (!starved_.exchange(true, std::memory_order_acq_rel)) underruns_.fetch_add(1);
  }
}

}  // namespace hosts
