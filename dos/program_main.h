// A program's executable is a thin main: it names the program and hands its
// body to ProgramMain, which reads the command line, powers on the PC (or
// joins the parent's), picks the host and runs the body. ProgramMain is the
// host layer's (hosts/launch/program_main.cpp), linked into every executable; the
// program sees only this declaration.
#pragma once

#include <cstdint>

namespace dos {

struct ProgramInfo {
  const char* name;              // "kambrel", "glowdab", ...
  std::uint32_t image_bytes;     // code, data and stack in conventional memory
  std::uint32_t heap_limit;      // the program's own cap on its heap (0: none)
};

int ProgramMain(int argc, char** argv, const ProgramInfo& info, int (*body)());

}  // namespace dos
