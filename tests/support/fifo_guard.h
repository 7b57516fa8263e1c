// A FIFO for tests of code that must never wait on one as its input. Should
// the code under test still be stuck opening or reading it after a deadline,
// a writer comes and goes, which ends the wait: a fault then fails its test
// instead of hanging the suite.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace testing_support {

class FifoGuard {
 public:
  explicit FifoGuard(std::string path, std::chrono::milliseconds deadline = std::chrono::seconds(10))
      : path_(std::move(path)), made_(mkfifo(path_.c_str(), 0644) == 0) {
    if (!made_) return;
    watcher_ = std::thread([this, deadline] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (done_changed_.wait_for(lock, deadline, [this] { return done_; })) return;
      // Opening for writing succeeds only once a reader is there; until then, try again.
      while (!done_changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; })) {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        close(fd);
        released_ = true;
      }
    });
  }
  ~FifoGuard() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_changed_.notify_all();
    if (watcher_.joinable()) watcher_.join();
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool made() const { return made_; }
  // True once a reader had to be let go: what opened the FIFO waited on it.
  bool released() {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_;
  }

 private:
  std::string path_;
  bool made_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  bool released_ = false;
  std::thread watcher_;
};

}  // namespace testing_support
