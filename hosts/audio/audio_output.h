// The sound card: SDL audio at 48 kHz stereo, fed one frame of sound at a
// time by the window host's thread that takes the frames and drained by
// SDL's audio thread. The queue between them is kept short (about 25 to 75
// ms) so sound follows the picture; the device takes it in 21 ms blocks, as
// each block wakes a thread of ours (smaller blocks cost the window most of
// its share of a core).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hosts {

class AudioOutput {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kDeviceFrames = 1024;  // sample pairs per SDL callback (21.3 ms)
  static constexpr int kPrimeFrames = 1536;   // cushion laid down at start and after a gap (32 ms)
  static constexpr int kMaxFrames = 3840;     // above this the oldest sound is dropped (80 ms)

  // Opens the default output; nullptr with the reason when there is none.
  static std::unique_ptr<AudioOutput> Open(std::string* error);
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // One producer thread: appends `frames` pairs (L, R).
  void Push(const std::int16_t* stereo, int frames);
  int QueuedFrames() const;
  std::uint64_t underruns() const { return underruns_.load(); }

 private:
  AudioOutput() = default;
  static void Callback(void* self, std::uint8_t* stream, int bytes);
  void Fill(std::int16_t* out, int frames);
  void Write(const std::int16_t* stereo, int frames);

  static constexpr int kCapacity = 8192;  // pairs; a power of two
  std::uint32_t device_ = 0;
  std::vector<std::int16_t> ring_ = std::vector<std::int16_t>(2 * kCapacity);
  std::atomic<std::uint64_t> written_{0};  // pairs, producer side
  std::atomic<std::uint64_t> read_{0};     // pairs, consumer side
  std::atomic<bool> starved_{true};        // the device ran dry: lay down a cushion again
  std::atomic<std::uint64_t> underruns_{0};
  std::int16_t hold_[2] = {0, 0};          // last pair played, repeated while starved
  std::int16_t last_pushed_[2] = {0, 0};
};

}  // namespace hosts
