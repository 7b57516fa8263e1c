// How a program ends early: thrown by Halt and RunError (dos/program.cpp) and
// by the machine on a quit request; ProgramMain (hosts/launch/program_main.cpp)
// catches it and turns it into the exit code, after every scene on the way
// out has given its heap blocks back.
#pragma once

namespace pc {

struct ProgramExit {
  int code;  // the process exit code, 0..255
};

}  // namespace pc
