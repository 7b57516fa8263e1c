// The one harness for tests that run a program executable (the show's
// programs, the test programs in tests/support, the wux tool, ffmpeg): the
// working directory, the environment, the exit code, standard output and
// error, and a deadline. Each test's scratch folder is in scratch_dir.h. Times are in
// milliseconds of wall-clock time.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

extern char** environ;

namespace testing_support {

inline std::int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct RunOptions {
  std::string cwd;                // working directory; "" keeps the test's
  std::vector<std::string> env;   // "NAME=value" sets NAME, "NAME=" removes it
  bool merge_output = false;      // standard error into standard output, in order (2>&1)
  int timeout_ms = 120000;        // then the program's process group is killed
};

struct RunResult {
  int code = -1;           // exit code, 128 + signal when killed, -1 when it never started
  bool timed_out = false;  // killed at the deadline
  std::string out, err;    // standard output and error
};

// A program started in its own process group (as a shell starts a job),
// standard input from /dev/null, its output kept in memory files. A program
// still running when the object goes is killed with its group, and one
// whose test dies goes with it.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const RunOptions& options = {}) : options_(options) {
    out_fd_ = memfd_create("stdout", MFD_CLOEXEC);
    err_fd_ = options.merge_output ? -1 : memfd_create("stderr", MFD_CLOEXEC);
    // The child may only make async-signal-safe calls: everything it needs is built here.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      bool replaced = false;
      for (const std::string& change : options.env) replaced |= change.substr(0, change.find('=')) == name;
      if (!replaced) env_strings.push_back(entry);
    }
    for (const std::string& change : options.env)
      if (change.find('=') + 1 != change.size()) env_strings.push_back(change);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (argv.empty() || out_fd_ < 0 || (!options.merge_output && err_fd_ < 0)) return;

    const pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(out_fd_, 1);
      dup2(options.merge_output ? out_fd_ : err_fd_, 2);
      if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
      execvpe(args[0], args.data(), envp.data());
      _exit(127);
    }
    if (pid < 0) return;
    setpgid(pid, pid);
    pid_ = pid;
  }
  ~Process() {
    if (pid_ > 0 && !status_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0) close(out_fd_);
    if (err_fd_ >= 0) close(err_fd_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // The exit code (128 + signal when killed), or nothing while it still runs
  // after `timeout_ms`; -1 when it never started.
  std::optional<int> Wait(int timeout_ms) {
    if (pid_ <= 0) return -1;
    const std::int64_t end = NowMs() + timeout_ms;
    while (!status_) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_)
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      else if (r < 0)
        status_ = -1;
      else if (NowMs() >= end)
        return std::nullopt;
      else
        usleep(2000);
    }
    return status_;
  }

  void Signal(int sig) {
    if (pid_ > 0 && !status_) kill(pid_, sig);
  }
  // As a terminal does: to every process of the program's group.
  void SignalGroup(int sig) {
    if (pid_ > 0 && !status_) kill(-pid_, sig);
  }

  // What the program has written so far.
  std::string out() const { return Read(out_fd_); }
  std::string err() const { return Read(err_fd_); }

  // Waits for the end until the deadline of the options, then kills the group.
  RunResult Finish() {
    RunResult r;
    std::optional<int> code = Wait(options_.timeout_ms);
    if (!code) {
      r.timed_out = true;
      SignalGroup(SIGKILL);
      code = Wait(10000);
    }
    r.code = code.value_or(-1);
    r.out = out();
    r.err = err();
    return r;
  }

 private:
  static std::string Read(int fd) {
    std::string s;
    if (fd < 0) return s;
    char buf[65536];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, buf, sizeof buf, at)) > 0; at += n) s.append(buf, static_cast<std::size_t>(n));
    return s;
  }

  RunOptions options_;
  pid_t pid_ = -1;
  int out_fd_ = -1, err_fd_ = -1;
  std::optional<int> status_;
};

// Runs `argv` to its end (argv[0] a path, or a name looked up in PATH).
inline RunResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {}) {
  return Process(argv, options).Finish();
}

// Runs a program of the show headless and seeded, with the extra `args`.
inline RunResult RunHeadless(const std::string& exe, const std::vector<std::string>& args,
                             const RunOptions& options = {}) {
  std::vector<std::string> argv = {exe, "--headless", "--seed", "1"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, options);
}

// Where the executable `name` is found in PATH, as the shell finds it; "" when nowhere.
inline std::string ProgramPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, colon - at);
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    at = colon + 1;
  }
  return "";
}

// Whether `name` is an executable found in PATH.
inline bool HaveProgram(const std::string& name) { return !ProgramPath(name).empty(); }

// A tag ("NAME=value") for the processes of one run, unique in this machine;
// every process of the run inherits it with the environment.
inline std::string RunTag() {
  static int n = 0;
  return "KAMBREL_TEST_RUN=" + std::to_string(getpid()) + "-" + std::to_string(++n);
}

// Live processes running the executable `path` whose environment holds
// `tag`. A zombie has no exe link: it is gone.
inline std::vector<pid_t> ProcessesOf(const std::string& path, const std::string& tag) {
  std::vector<pid_t> found;
  DIR* d = opendir("/proc");
  if (!d) return found;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end || pid <= 0) continue;
    char link[4096];
    const std::string exe = "/proc/" + std::string(e->d_name) + "/exe";
    const ssize_t n = readlink(exe.c_str(), link, sizeof link - 1);
    if (n <= 0) continue;
    link[n] = '\0';
    if (path != link) continue;
    const std::string environ_block = ReadFile("/proc/" + std::string(e->d_name) + "/environ");
    if (environ_block.find(tag + '\0') != std::string::npos ||
        environ_block.compare(0, tag.size() + 1, tag + '\0') == 0)
      found.push_back(static_cast<pid_t>(pid));
  }
  closedir(d);
  return found;
}

// Waits until `count` such processes run; false after `timeout_ms`.
inline bool WaitForProcesses(const std::string& path, const std::string& tag, std::size_t count, int timeout_ms) {
  const std::int64_t end = NowMs() + timeout_ms;
  while (ProcessesOf(path, tag).size() < count) {
    if (NowMs() > end) return false;
    usleep(10000);
  }
  return true;
}

}  // namespace testing_support
