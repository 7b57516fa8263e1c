// What this process was started with, beyond the shared machine.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

struct ProcessContext {
  int machine_fd = -1;
  std::string command_tail;
  std::uint32_t footprint_bytes = 0;  // conventional memory this program holds
  std::atomic<pid_t> child_pid{0};    // the child being waited for, if any (the host reads it)
};

ProcessContext& Process();

}  // namespace platform
