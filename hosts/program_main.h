// The thin main of every executable: reads the command line, powers on the
// PC (or joins the parent's), picks the host and runs the program's body.
#pragma once

#include <cstdint>

#include "pc/machine_state.h"

namespace platform {

struct ProgramInfo {
  const char* name;              // "kambrel", "glowdab", ...
  std::uint32_t image_bytes;     // code, data and stack in conventional memory
  std::uint32_t heap_limit;      // the program's own cap on its heap (0: none)
};

int ProgramMain(int argc, char** argv, const ProgramInfo& info, int (*body)());

// Runs `body` as the program `info` on the powered-on `state`: its own
// machine view, heap and trace lines; the exit code it ended with. The top
// program's, and in the browser build each child's too.
int RunProgramBody(MachineState& state, const ProgramInfo& info, int (*body)());

// Heap a program gets from `memory_kb` of conventional memory when
// `resident_bytes` are held by the programs waiting for it.
std::uint32_t HeapBytesFor(std::uint32_t memory_kb, std::uint32_t resident_bytes, const ProgramInfo& info);

}  // namespace platform
