/*
 * Runs a child process with its standard output into a non-blocking pipe and gathers that output
 * by polling, so the caller never waits. Start forks and execs once; Poll drains the pipe and, at
 * its end, reaps the child and turns a nonzero exit or a signal into a failure; the destructor
 * kills and reaps a child still running.
 */
#include "hosts/window/scene_list_fetch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hosts {

SceneListFetch::~SceneListFetch() {
  if (fd_ >= 0) close(fd_);
  if (pid_ > 0) {
    // Not wanted any more (the window closed first): the show ends its programs on SIGTERM.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

void SceneListFetch::Start(const std::vector<std::string>& args) {
  if (started()) return;
  int out[2];
  // O_CLOEXEC keeps the pipe's ends out of what execv runs unless duplicated; O_NONBLOCK lets Poll
  // read without waiting.
  if (pipe2(out, O_CLOEXEC | O_NONBLOCK) != 0) {
    done_ = true;
    failure_ = std::string("cannot make a pipe: ") + std::strerror(errno);
    return;
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The window's threads block signals the show's own programs handle.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(devnull, 2);
    // Only standard input, output and error stay open in the run; dup2 leaves fd 1 without
    // close-on-exec, so the pipe survives execv.
    close_range(3, ~0u, 0);
    execv(argv[0], argv.data());
    // Reached only when execv fails; Poll then reports code 127.
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    done_ = true;
    failure_ = std::string("cannot start the list run: ") + std::strerror(errno);
    return;
  }
  pid_ = pid;
  fd_ = out[0];
}

bool SceneListFetch::Poll(std::string* text, std::string* failure) {
  if (!done_ && fd_ >= 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) text_.append(buffer, static_cast<std::size_t>(n));
    // EAGAIN means nothing has come yet while the child still writes; a read of 0 is the end of
    // the output, and any other error ends the run here as well.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return false;
    close(fd_);
    fd_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    done_ = true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failure_ = "the list run ended with " + (WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status))
                                                                  : "signal " + std::to_string(WTERMSIG(status)));
  }
  if (!done_) return false;
  *text = text_;
  *failure = failure_;
  return true;
}

}  // namespace hosts
