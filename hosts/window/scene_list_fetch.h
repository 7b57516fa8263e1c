// The scene menu's running order, from the program itself: the same
// executable run with --list-scenes (the show unseen in a process of its
// own, about two seconds) while the window goes on. Polled from the window
// host's main thread; nothing waits on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace hosts {

class SceneListFetch {
 public:
  ~SceneListFetch();

  // Runs `argv` (argv[0] the executable) with its output to a pipe; its
  // errors go nowhere: a failure is said by Poll.
  void Start(const std::vector<std::string>& argv);
  bool started() const { return pid_ > 0 || done_; }

  // Reads what has come; true once the run has ended: `*text` its output,
  // `*failure` "" or why there is no list.
  bool Poll(std::string* text, std::string* failure);

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool done_ = false;
  std::string text_, failure_;
};

}  // namespace hosts
