// The per-program state of the dos/ services, installed by a DOS session
// (dos/session.cpp) for the program's time on the machine. Each Install call
// returns what it replaces, so a session made inside another (a test) puts
// the outer one back. Not for programs: it needs the machine's state.
#pragma once

#include <cstdint>
#include <string>

#include "dos/heap.h"
#include "pc/show_state.h"

namespace dos {

struct TraceFile {
  int fd = -1;          // appended to; -1 without --trace
  std::string program;  // this process's name in every line
};
TraceFile OpenTraceFile(const pc::ShowState& show, const std::string& program);
TraceFile InstallTrace(TraceFile file);

DosHeap* InstallHeap(DosHeap* heap);

// The generator's state for this program: from --seed when given (each
// program of a show its own sequence), else from the wall clock.
std::uint64_t ProgramRandomState(const pc::ShowState& show);
std::uint64_t InstallRandomState(std::uint64_t state);

// The shared segment this program runs in: the DOS bookkeeping and the scene
// log beside the machine, and the whole for starting a child and checking
// what it left.
pc::ShowState* InstallShow(pc::ShowState* show);
pc::ShowState& Show();

}  // namespace dos
