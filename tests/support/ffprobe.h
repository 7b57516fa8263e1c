// ffprobe's view of a recording, for the recorder tests (recorder_test.cpp,
// recorder_failure_test.cpp): one entry of one stream, as text.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

// ffprobe's answer for one stream entry, e.g. Probe(file, "v:0", "nb_read_frames", true);
// "" when ffprobe fails. Durations and times are in seconds.
inline std::string Probe(const std::string& file, const std::string& stream, const std::string& entry,
                         bool count_frames = false) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error"};
  if (count_frames) argv.push_back("-count_frames");
  argv.insert(argv.end(), {"-select_streams", stream, "-show_entries", "stream=" + entry, "-of",
                           "default=noprint_wrappers=1:nokey=1", file});
  const RunResult r = RunProgram(argv);
  std::string s = r.out;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return r.code == 0 ? s : std::string();
}

}  // namespace testing_support
