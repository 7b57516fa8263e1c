// Program life: exit, run-time errors, scenes and child programs. Called by
// programs and the libraries under them. Exit codes are DOS's, 0..255.
#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <utility>

namespace dos {

// Ends the program with `code`, after every scene on the way out has given
// its heap blocks back.
[[noreturn]] void Halt(int code);
// "Runtime error <code> at <seg:ofs>." on the console, then exit with code.
[[noreturn]] void RunError(int code, std::source_location where = std::source_location::current());

// A scene is one class: its constructor takes the scene's frames from the
// DOS heap, Run() plays it, its destructor gives the frames back.
// PlayScene announces it (a trace line, the window title, and the start of
// its autoplay wait), builds and runs it, and announces its end once the
// frames are back. A scene left by ProgramExit or a run-time error gives its
// frames back on the way out but is never announced as ended.
//
// A scene is announced before it is constructed, unless it builds itself
// unseen first (frames, sprites, pictures under a black palette): such a
// class declares `static constexpr bool kAnnouncedOnceBuilt = true;` and is
// announced between its constructor and Run().
template <typename Scene>
concept AnnouncedOnceBuilt = Scene::kAnnouncedOnceBuilt;

namespace scene_trace {
void Begin(const std::string& name);
void End(const std::string& name);
}  // namespace scene_trace

template <typename Scene, typename... Args>
void PlayScene(const std::string& name, Args&&... args) {
  if constexpr (AnnouncedOnceBuilt<Scene>) {
    Scene scene(std::forward<Args>(args)...);
    scene_trace::Begin(name);
    scene.Run();
  } else {
    scene_trace::Begin(name);
    Scene scene(std::forward<Args>(args)...);
    scene.Run();
  }
  scene_trace::End(name);
}

// Runs the DOS program `file` ("GLOWDAB.EXE") from the show's directory with
// the command tail, and returns when it has ended. A program that is missing
// is skipped; the exit code is only traced. A child that cannot use the
// machine handed to it (another build) stops the show with exit code 2.
void StartProgram(const std::string& file, const std::string& tail);

// Exit code of a child that could not use the machine its parent handed over.
constexpr int kMachineRefusedExit = 125;

// The command tail this program was started with (empty for the top program).
const std::string& CommandTail();

// Where children cannot be processes (the browser build), StartProgram runs
// them in this one: `find` gives the program `name` ("glowdab") as a call
// that runs it to its end on the current machine and returns its exit code,
// or an empty one when there is no such program (skipped, as a missing file
// is). nullptr: children are processes again.
using ProgramFinder = std::function<int()> (*)(const std::string& name);
void RunChildrenInProcess(ProgramFinder find);

}  // namespace dos
