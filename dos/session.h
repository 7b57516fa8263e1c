// One program's time on the machine: made by ProgramMain (hosts/) and the
// test fixtures before a program's body runs, gone when it has ended. It
// starts the per-program services (clock and events, a heap of `heap_bytes`
// bytes, random numbers, trace) and makes its machine the current one; when
// it goes, the console line is flushed and the session before it returns.
#pragma once

#include <cstdint>
#include <string>

#include "dos/heap.h"
#include "dos/service_state.h"
#include "pc/machine.h"

namespace dos {

class DosSession {
 public:
  // `show` must outlive the session; `program` names this process in the trace.
  DosSession(pc::ShowState* show, const std::string& program, std::uint32_t heap_bytes);
  ~DosSession();
  DosSession(const DosSession&) = delete;
  DosSession& operator=(const DosSession&) = delete;

  pc::Machine& machine() { return machine_; }

 private:
  pc::Machine machine_;
  DosHeap heap_;
  pc::Machine* outer_machine_;
  pc::ShowState* outer_show_;
  DosHeap* outer_heap_;
  std::uint64_t outer_random_;
  TraceFile outer_trace_;
};

// Writes out the console line not yet ended (tests read standard output).
void FlushConsoleCopy();

}  // namespace dos
