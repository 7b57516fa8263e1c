// Shared by the music tests: where the built show lies, audio measures and
// running programs as processes.
#pragma once

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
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

struct RunResult {
  int code;
  std::string out, err;
};

// Runs `command` through the shell; standard output and error are kept.
inline RunResult RunShell(const std::string& command) {
  static int serial = 0;
  const fs::path dir = fs::path(testing::TempDir());
  const std::string tag = std::to_string(getpid()) + "_" + std::to_string(serial++);
  const fs::path out = dir / ("music_run_" + tag + ".out"), err = dir / ("music_run_" + tag + ".err");
  const int status = std::system((command + " >" + out.string() + " 2>" + err.string()).c_str());
  RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

}  // namespace music_test
