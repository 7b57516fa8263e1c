// Program life: exit, run-time errors, scenes and child programs. Called by
// programs and the libraries under them. Exit codes are DOS's, 0..255.
#pragma once

#include <source_location>
#include <string>

namespace platform {

// Ends the program with `code`, after every scene on the way out has given
// its heap blocks back.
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

}  // namespace platform
