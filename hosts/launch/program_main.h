// The host's side of every executable's thin main (dos/program_main.h):
// ProgramMain (program_main.cpp) reads the command line and hands a top
// process's run to RunTop (top_run.h), a child's to RunProgramBody
// (program_body.h).
#pragma once

#include "dos/program_main.h"
