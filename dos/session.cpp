#include "dos/session.h"

#include <unistd.h>

namespace dos {

DosSession::DosSession(pc::MachineState* state, const std::string& program, std::uint32_t heap_bytes)
    : machine_(state),
      heap_(heap_bytes),
      outer_machine_(pc::SetCurrentMachine(&machine_)),
      outer_heap_(InstallHeap(&heap_)),
      outer_random_(InstallRandomState(ProgramRandomState(*state))),
      outer_trace_(InstallTrace(OpenTraceFile(*state, program))) {}

DosSession::~DosSession() {
  FlushConsoleCopy();
  const TraceFile mine = InstallTrace(outer_trace_);
  if (mine.fd >= 0) ::close(mine.fd);
  InstallRandomState(outer_random_);
  InstallHeap(outer_heap_);
  pc::SetCurrentMachine(outer_machine_);
}

}  // namespace dos
