// The browser build's host. Every program's thin main is compiled there with
// ProgramMain renamed to WebProgramMain and main to a per-program entry, so
// the programs' names, sizes and bodies are the very ones the native
// executables use. The page calls main() with the program to run first.
#pragma once

#include "hosts/launch/program_main.h"

namespace hosts {

// The top program: powers the machine on and runs it under the page. A child
// (started by StartProgram while another runs): runs on the same machine.
int RunWebProgram(int argc, char** argv, const dos::ProgramInfo& info, int (*body)());

// One program's entry (its renamed main), by name ("glowdab").
struct WebProgram {
  const char* name;
  int (*entry)(int argc, char** argv);
};
extern const WebProgram kWebPrograms[];
extern const int kWebProgramCount;

}  // namespace hosts

namespace dos {

// What the programs' thin mains call here in place of ProgramMain.
int WebProgramMain(int argc, char** argv, const ProgramInfo& info, int (*body)());

}  // namespace dos
