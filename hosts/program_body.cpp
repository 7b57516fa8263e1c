/*
 * Runs one program body on the shared machine state and returns its exit code. It sizes the heap,
 * names the program in the window title, makes a fresh Machine current and traces the begin and
 * end. A ProgramExit thrown from the body becomes that code. The parent's title name is saved
 * first and restored afterwards.
 */
#include "hosts/program_main.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/process_context.h"
#include "dos/program.h"
#include "pc/machine.h"

namespace platform {
namespace {

// DOS, its drivers and the command shell.
constexpr std::uint32_t kDosResidentBytes = 64 * 1024;

// The window title names the program running now; a parent gets its name back.
void SetTitleProgram(HostLink& link, const char* name) {
  std::snprintf(link.program, sizeof link.program, "%s", name);
  // The release increment lets a reader that loads the serial with acquire see the name just
  // written.
  link.title_serial.fetch_add(1, std::memory_order_release);
}

}  // namespace

int RunProgramBody(MachineState& state, const ProgramInfo& info, int (*body)()) {
  const std::uint32_t heap = HeapBytesFor(state.config.memory_kb, state.dos.resident_bytes, info);
  Process().footprint_bytes = info.image_bytes + heap;
  char parent_name[sizeof state.link.program];
  std::memcpy(parent_name, state.link.program, sizeof parent_name);
  // Terminates the copy even if the shared name was not terminated.
  parent_name[sizeof parent_name - 1] = '\0';
  SetTitleProgram(state.link, info.name);
  Machine machine(&state, info.name, heap);
  SetCurrentMachine(&machine);
  int code;
  try {
    machine.Trace("program_begin", "\"heap\":" + std::to_string(heap));
    code = body();
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  machine.Trace("program_end", "\"code\":" + std::to_string(code));
  machine.FlushConsoleCopy();
  std::fflush(stdout);
  SetCurrentMachine(nullptr);
  // An empty saved name leaves the title alone.
  if (parent_name[0]) SetTitleProgram(state.link, parent_name);
  return code;
}

std::uint32_t HeapBytesFor(std::uint32_t memory_kb, std::uint32_t resident_bytes, const ProgramInfo& info) {
  // The signed 64-bit type lets this go negative. For example, 640 KB gives 655360 − 65536 − 0
  // resident − 100000 image = 489824.
  const std::int64_t free = static_cast<std::int64_t>(memory_kb) * 1024 - kDosResidentBytes -
                            resident_bytes - info.image_bytes;
  std::int64_t heap = std::max<std::int64_t>(free, 0);
  // A limit of 0 means no cap; a limit of 200000 would cut the 489824 down to 200000.
  if (info.heap_limit) heap = std::min<std::int64_t>(heap, info.heap_limit);
  return static_cast<std::uint32_t>(heap);
}

}  // namespace platform
