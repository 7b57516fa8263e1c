// The host's side of every executable's thin main (dos/program_main.h):
// ProgramMain itself, and what it works out for the program.
#pragma once

#include <cstdint>

#include "dos/program_main.h"

namespace platform {

// Heap a program gets from `memory_kb` of conventional memory when
// `resident_bytes` are held by the programs waiting for it.
std::uint32_t HeapBytesFor(std::uint32_t memory_kb, std::uint32_t resident_bytes, const ProgramInfo& info);

}  // namespace platform
