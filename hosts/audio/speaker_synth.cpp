#include "hosts/audio/speaker_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "dos/speaker.h"

namespace hosts {
namespace {

constexpr int kWidth = 2 * SpeakerSynth::kDelay;  // taps of one band-limited step
constexpr int kPhases = 512;                      // sub-sample positions of an edge
constexpr int kFracBits = 8;                      // deltas are kept in 1/256 of an int16 step
constexpr double kCutoffHz = 20000;

// Band-limited impulses (the derivative of a step), one row per sub-sample
// phase: Blackman-windowed sinc, each row summing to exactly 1.
using Kernel = std::array<std::array<float, kWidth>, kPhases>;

const Kernel& StepKernel() {
  static const Kernel kernel = [] {
    Kernel k{};
    const double fc = kCutoffHz / SpeakerSynth::kRate;  // cycles per sample, below 0.5
    const double half = SpeakerSynth::kDelay;
    for (int q = 0; q < kPhases; ++q) {
      double sum = 0;
      std::array<double, kWidth> row{};
      for (int j = 0; j < kWidth; ++j) {
        const double x = j - (half - 1) - static_cast<double>(q) / kPhases;  // -32 < x <= 32
        const double s = x == 0 ? 2 * fc : std::sin(2 * M_PI * fc * x) / (M_PI * x);
        const double w = 0.42 + 0.5 * std::cos(M_PI * x / half) + 0.08 * std::cos(2 * M_PI * x / half);
        row[j] = s * w;
        sum += row[j];
      }
      for (int j = 0; j < kWidth; ++j) k[q][j] = static_cast<float>(row[j] / sum);
    }
    return k;
  }();
  return kernel;
}

}  // namespace

SpeakerSynth::SpeakerSynth(std::int64_t origin_ns) : origin_ns_(origin_ns) { StepKernel(); }

std::int64_t SpeakerSynth::SampleAt(std::int64_t t_ns) const {
  const std::int64_t d = t_ns - origin_ns_;  // virtual ns
  if (d <= 0) return 0;
  return d * kRate / 1000000000;
}

void SpeakerSynth::Step(double at, int level) {
  const int delta = (level - level_) * (1 << kFracBits);
  level_ = level;
  if (delta == 0) return;
  // An edge's taps start one sample after it; none may land in handed-out samples.
  at = std::max(at, static_cast<double>(rendered_ - 1));
  std::int64_t whole = static_cast<std::int64_t>(std::floor(at));
  int phase = static_cast<int>(std::lround((at - static_cast<double>(whole)) * kPhases));
  if (phase == kPhases) {
    phase = 0;
    ++whole;
  }
  const std::size_t base = static_cast<std::size_t>(whole + 1 - rendered_);
  if (deltas_.size() < base + kWidth) deltas_.resize(base + kWidth, 0);
  // Rounded taps; what rounding lost goes to the centre, so the wave settles
  // exactly on the new level and never drifts.
  const auto& row = StepKernel()[phase];
  int placed = 0;
  for (int j = 0; j < kWidth; ++j) {
    const int tap = static_cast<int>(std::lround(delta * static_cast<double>(row[j])));
    deltas_[base + j] += tap;
    placed += tap;
  }
  deltas_[base + kDelay - 1 + (phase >= kPhases / 2)] += delta - placed;
}

void SpeakerSynth::EdgesBefore(double until) {
  while (toggling_ && next_edge_ < until) {
    Step(next_edge_, -level_);
    next_edge_ += half_period_;
  }
}

void SpeakerSynth::Change(double at, std::uint32_t divisor) {
  if (divisor == divisor_) return;
  divisor_ = divisor;
  const double hz = divisor ? static_cast<double>(dos::kPitHz) / divisor : 0;
  if (divisor == 0 || hz > kHighestTone) {
    // Off, or a tone no ear (and no 48 kHz stream) follows: the cone rests at the average.
    toggling_ = false;
    Step(at, 0);
    return;
  }
  // Channel 2 in mode 3 takes a new count at the end of the half-wave under
  // way, so a sounding tone keeps its next edge.
  half_period_ = divisor * static_cast<double>(kRate) / (2.0 * dos::kPitHz);
  if (!toggling_) {
    toggling_ = true;
    Step(at, kAmplitude);
    next_edge_ = at + half_period_;
  }
}

int SpeakerSynth::Render(const pc::SpeakerEvent* events, std::uint32_t count, std::int64_t until_ns,
                         std::vector<std::int16_t>* mono) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const double at = static_cast<double>(events[i].time_ns - origin_ns_) * (kRate / 1e9);
    EdgesBefore(at);
    Change(at, events[i].divisor);
  }
  const std::int64_t end = std::max(SampleAt(until_ns), rendered_);
  EdgesBefore(static_cast<double>(end));
  const std::size_t n = static_cast<std::size_t>(end - rendered_);
  if (deltas_.size() < n) deltas_.resize(n, 0);
  const std::size_t first = mono->size();
  mono->resize(first + n);
  std::int16_t* out = mono->data() + first;
  for (std::size_t k = 0; k < n; ++k) {
    sum_ += deltas_[k];
    const std::int64_t v = (sum_ + (1 << (kFracBits - 1))) >> kFracBits;
    out[k] = static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
  }
  deltas_.erase(deltas_.begin(), deltas_.begin() + static_cast<std::ptrdiff_t>(n));
  rendered_ = end;
  return static_cast<int>(n);
}

}  // namespace hosts
