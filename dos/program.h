// Program life: exit, run-time errors, scenes and child programs.
#pragma once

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
// is skipped; the exit code is only traced. A child that cannot use the
// machine handed to it (another build) stops the show with exit code 2.
void StartProgram(const std::string& file, const std::string& tail);

// Exit code of a child that could not use the machine its parent handed over.
constexpr int kMachineRefusedExit = 125;

// The command tail this program was started with (empty for the top program).
const std::string& CommandTail();

}  // namespace platform
