// The scene log, in the shared segment (pc/show_state.h): written by the
// running program (dos/program.cpp), read by the hosts, which believe only
// what pc/child_input.h lets through.
#pragma once

#include <cstdint>

namespace pc {

// Every scene begin and end of the run, in order, for the hosts (chapters
// of a recording) and for the scene list. Written by the running program.
struct SceneEvent {
  std::int64_t time_ns;  // virtual
  bool begin;
  char program[32];  // the program it is in
  char name[64];
};

struct SceneLog {
  static constexpr int kCapacity = 512;
  std::uint32_t count = 0;  // entries past kCapacity are dropped
  SceneEvent events[kCapacity];
};

}  // namespace pc
