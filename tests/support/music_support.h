// Shared by the tests of the music (the module player, DRUMDEMO.MOD, the
// sound device, PLAY): where the built show and its module lie, and the
// level of a stretch of samples.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace music_test {

namespace fs = std::filesystem;

inline fs::path ShowDir() { return SHOW_DIR_PATH; }
inline fs::path ModulePath() { return ShowDir() / "DRUMDEMO.MOD"; }

inline std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// RMS of interleaved stereo samples [first, last) frames, in dB below full scale.
inline double RmsDb(const std::vector<std::int16_t>& stereo, std::size_t first, std::size_t last) {
  double sum = 0;
  for (std::size_t i = 2 * first; i < 2 * last; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  const double mean = sum / (2.0 * static_cast<double>(last - first)) / (32768.0 * 32768.0);
  return mean > 0 ? 10 * std::log10(mean) : -200;
}

}  // namespace music_test
