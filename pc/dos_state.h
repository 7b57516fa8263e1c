// The DOS bookkeeping of a show, in the shared segment (pc/show_state.h):
// written by dos/ in the running program, checked by pc/child_input.cpp
// after a child, so it lives on this side.
#pragma once

#include <cstdint>

namespace pc {

struct DosState {
  std::uint32_t resident_bytes = 0;  // conventional memory held by programs waiting on a child
  std::uint32_t programs_started = 0;
  bool trace_failed = false;  // a trace write failed: the show is ending with code 2
  std::uint32_t programs_attached = 0;  // children that took the machine over
};

}  // namespace pc
