// Program life: exit, run-time errors, scenes and child programs.
#pragma once

#include <functional>
#include <source_location>
#include <string>

namespace platform {

// Thrown to end the program; ProgramMain turns it into the exit code, after
// every scene on the way out has given its heap blocks back.
struct ProgramExit {
  int code;
};

[[noreturn]] void Halt(int code);
// "Runtime error <code> at <seg:ofs>." on the console, then exit with code.
[[noreturn]] void RunError(int code, std::source_location where = std::source_location::current());

// Scenes announce themselves for the trace, the window title and autoplay.
void SceneBegin(const std::string& name);
void SceneEnd(const std::string& name);

// Runs the DOS program `file` ("GLOWDAB.EXE") from the show's directory with
// the command tail, and returns when it has ended. A program that is missing
// or cannot start is skipped; the exit code is only traced.
void StartProgram(const std::string& file, const std::string& tail);

// The command tail this program was started with (empty for the top program).
const std::string& CommandTail();

// Where children cannot be processes (the browser build), StartProgram runs
// them in this one: `find` gives the program `name` ("glowdab") as a call
// that runs it to its end on the current machine and returns its exit code,
// or an empty one when there is no such program (skipped, as a missing file
// is). nullptr: children are processes again.
using ProgramFinder = std::function<int()> (*)(const std::string& name);
void RunChildrenInProcess(ProgramFinder find);

}  // namespace platform
