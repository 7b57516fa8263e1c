// What this process was started with, beyond the shared machine: set by
// ProgramMain (hosts/), read by StartProgram (dos/program.cpp) and the host
// that forwards signals to a child. Sizes in bytes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

namespace dos {

struct ProcessContext {
  std::string program;  // this program's name ("kambrel", "glowdab", ...)
  int machine_fd = -1;
  std::string command_tail;
  std::uint32_t footprint_bytes = 0;  // conventional memory this program holds
  std::atomic<pid_t> child_pid{0};    // the child being waited for, if any (the host reads it)
  // The number of the last frame the host took, +1 (0: none yet); set by the
  // host, kept here out of any child's reach for the parent's checks.
  std::atomic<std::uint64_t> frames_taken{0};

  // Why the host ended the child: set by the host thread before the kill
  // (the first reason stays), read by the parent once the child is gone.
  void SetChildFault(const std::string& why) {
    int none = kNoFault;
    if (!fault_state_.compare_exchange_strong(none, kWriting, std::memory_order_acquire)) return;
    std::snprintf(child_fault_, sizeof child_fault_, "%s", why.c_str());
    fault_state_.store(kSet, std::memory_order_release);
  }
  std::string TakeChildFault() {  // "" when the host ended nothing
    if (fault_state_.load(std::memory_order_acquire) != kSet) return "";
    std::string why = child_fault_;
    fault_state_.store(kNoFault, std::memory_order_release);
    return why;
  }

 private:
  static constexpr int kNoFault = 0, kWriting = 1, kSet = 2;
  std::atomic<int> fault_state_{kNoFault};
  char child_fault_[192] = {};
};

ProcessContext& Process();

}  // namespace dos
