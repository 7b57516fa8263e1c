// Running whole programs from a test: a scratch directory, a working
// directory for in-process runs, and an executable's exit code and output.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testing_support {

// Runs in `dir` for as long as it lives (programs open files by bare name).
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// A new empty directory under /tmp; "" when none can be made.
inline std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

struct Outcome {
  int code;            // exit code, -1 when it did not exit normally
  std::string output;  // standard output and error together
};

// Runs `exe` headless and seeded with the extra `options`.
inline Outcome RunProgram(const std::string& exe, const std::string& options) {
  const std::string command = exe + " --headless --seed 1 " + options + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Outcome out{-1, {}};
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.output.append(buf, n);
  const int status = pclose(pipe);
  out.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace testing_support
