// The PC speaker as a listener hears it: the logged tone changes turned into
// a band-limited square wave at 48 kHz. Every edge of the wave is a
// windowed-sinc step, so high tones do not alias into a whistle and a click
// of any length is exactly as long as the speaker was on.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/machine_state.h"

namespace hosts {

class SpeakerSynth {
 public:
  static constexpr int kRate = 48000;          // samples a second
  static constexpr int kDelay = 32;            // samples every edge is late (half the kernel)
  static constexpr int kAmplitude = 6000;      // level of a sounding speaker, int16 units
  static constexpr double kHighestTone = 20000;  // Hz; above it only the average is heard

  // Sample 0 lies at virtual time `origin_ns`.
  explicit SpeakerSynth(std::int64_t origin_ns = 0);

  // Samples from the origin up to virtual time `t_ns` (floor).
  std::int64_t SampleAt(std::int64_t t_ns) const;

  // Applies `events` (in time order, none before the previous call's end) and
  // appends the samples up to virtual time `until_ns` to `mono`.
  // Returns how many were appended.
  int Render(const pc::SpeakerEvent* events, std::uint32_t count, std::int64_t until_ns,
             std::vector<std::int16_t>* mono);

  std::uint32_t divisor() const { return divisor_; }

 private:
  void Change(double at, std::uint32_t divisor);
  void EdgesBefore(double until);
  void Step(double at, int level);

  std::int64_t origin_ns_;
  std::int64_t rendered_ = 0;   // samples handed out so far
  std::uint32_t divisor_ = 0;   // 0: off
  double half_period_ = 0;      // samples between edges of the current tone
  double next_edge_ = 0;        // sample position of the next edge
  bool toggling_ = false;       // a tone in the audible range is sounding
  int level_ = 0;               // -kAmplitude, 0 or +kAmplitude
  std::int64_t sum_ = 0;        // running integral of the deltas, 1/256 units
  std::vector<std::int32_t> deltas_;  // band-limited steps waiting, from sample `rendered_`
};

}  // namespace hosts
