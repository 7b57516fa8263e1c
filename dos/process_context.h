// What this process was started with, beyond the shared machine: set by
// ProgramMain (hosts/), read by StartProgram (dos/program.cpp) and the host
// that forwards signals to a child. Sizes in bytes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace platform {

struct ProcessContext {
  std::string program;  // this program's name ("kambrel", "glowdab", ...)
  int machine_fd = -1;
  std::string command_tail;
  std::uint32_t footprint_bytes = 0;  // conventional memory this program holds
  std::atomic<pid_t> child_pid{0};    // the child being waited for, if any (the host reads it)
};

ProcessContext& Process();

}  // namespace platform
