/*
 * Swaps one program's machine, show, heap, random state and trace in as the current ones, keeping
 * each value it replaced, and puts those back when the session ends.
 */
#include "dos/session.h"

#include <unistd.h>

#include <utility>

namespace dos {

namespace {

pc::ShowState* g_show = nullptr;

}  // namespace

pc::ShowState* InstallShow(pc::ShowState* show) { return std::exchange(g_show, show); }
pc::ShowState& Show() { return *g_show; }

// Members initialise in declaration order, so machine_ and heap_ exist before they are installed.
DosSession::DosSession(pc::ShowState* show, const std::string& program, std::uint32_t heap_bytes)
    : machine_(&show->machine, &show->link),
      heap_(heap_bytes),
      outer_machine_(pc::SetCurrentMachine(&machine_)),
      outer_show_(InstallShow(show)),
      outer_heap_(InstallHeap(&heap_)),
      outer_random_(InstallRandomState(ProgramRandomState(*show))),
      outer_trace_(InstallTrace(OpenTraceFile(*show, program))) {}

// Flushes before anything is restored, then restores in the reverse of the install order.
DosSession::~DosSession() {
  FlushConsoleCopy();
  const TraceFile mine = InstallTrace(outer_trace_);
  if (mine.fd >= 0) ::close(mine.fd);
  InstallRandomState(outer_random_);
  InstallHeap(outer_heap_);
  InstallShow(outer_show_);
  pc::SetCurrentMachine(outer_machine_);
}

}  // namespace dos
