// Running one program's body on a powered-on machine: called by ProgramMain
// for the top program and a child process, and by the browser build's host
// for every program it runs in one process.
#pragma once

#include <cstdint>

#include "hosts/launch/program_main.h"
#include "pc/show_state.h"

namespace hosts {

// The top program's power-on: the wall clock's start, the frame link, the
// window title's program and the DOS prompt's text mode.
void PowerOn(pc::ShowState& show, const dos::ProgramInfo& info);

// Runs `body` as the program `info` in `show`: its own machine view, heap
// and trace lines; the exit code it ended with.
int RunProgramBody(pc::ShowState& show, const dos::ProgramInfo& info, int (*body)());

// Heap a program gets from `memory_kb` of conventional memory when
// `resident_bytes` are held by the programs waiting for it.
std::uint32_t HeapBytesFor(std::uint32_t memory_kb, std::uint32_t resident_bytes, const dos::ProgramInfo& info);

}  // namespace hosts
