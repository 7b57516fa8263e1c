// Programs of the show run as processes for the host tests: start, signal,
// wait with a deadline, and look through the process table.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace hosts_test {

inline std::int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A tag for the processes of one run, unique in this machine.
inline std::string RunTag() {
  static int n = 0;
  return "HOSTS_TEST_RUN=" + std::to_string(getpid()) + "-" + std::to_string(++n);
}

inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its exit code and standard output.
inline std::pair<int, std::string> Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {-1, out};
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

struct Child {
  pid_t pid = -1;
  std::string out_path, err_path;
};

// Starts `argv` in its own process group (as a shell starts a job), with
// `env` added to the environment ("NAME=value"; "NAME=" removes NAME) and its
// output in files under `dir`.
inline Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
                   const std::string& cwd = {}) {
  Child c;
  c.out_path = dir + "/out.txt";
  c.err_path = dir + "/err.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies takes its programs with it
    for (const std::string& e : env) {
      const std::size_t eq = e.find('=');
      if (eq + 1 == e.size())
        unsetenv(e.substr(0, eq).c_str());
      else
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    const int out = open(c.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(c.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  c.pid = pid;
  return c;
}

// The exit code (128+signal when killed), or nothing after `timeout_ms`.
inline std::optional<int> Wait(pid_t pid, int timeout_ms) {
  const std::int64_t end = NowMs() + timeout_ms;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0 || NowMs() > end) return std::nullopt;
    usleep(5000);
  }
}

// Live processes running the executable `path` whose environment holds
// `tag` ("NAME=value"), which every process of one run inherits. A zombie
// has no exe link: it is gone.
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
    const std::string environ = Slurp("/proc/" + std::string(e->d_name) + "/environ");
    if (environ.find(tag + '\0') != std::string::npos || environ.compare(0, tag.size() + 1, tag + '\0') == 0)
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

// ffprobe's answer for one stream entry, e.g. Probe(file, "v:0", "nb_read_frames", true).
inline std::string Probe(const std::string& file, const std::string& stream, const std::string& entry,
                         bool count_frames = false) {
  const auto [code, out] = Shell("ffprobe -v error " + std::string(count_frames ? "-count_frames " : "") +
                                 "-select_streams " + stream + " -show_entries stream=" + entry +
                                 " -of default=noprint_wrappers=1:nokey=1 '" + file + "'");
  std::string s = out;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return code == 0 ? s : std::string();
}

}  // namespace hosts_test
