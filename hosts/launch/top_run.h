// A top process's run of the show: the machine prepared, the host loaded and
// chosen, the machine powered on and the program run under the host, then
// everything torn down. Called by ProgramMain.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dos/program_main.h"
#include "hosts/launch/options.h"
#include "hosts/launch/scene_list.h"

namespace hosts {

enum class TopRunMode {
  kShow,        // under the host the options and environment choose
  kListScenes,  // headless, the console dropped: only the scene log is wanted
  kFindScene,   // as kListScenes, ended as soon as the --scene begins
};

// What a top-level run leaves for ProgramMain once the machine is gone.
struct RunOutcome {
  bool ran = false;                // the show started (else the launcher said why not)
  std::vector<SceneStart> scenes;  // every scene begun
  bool scene_began = false;        // --scene: the scene began (the run-up ended)
  bool unseen_to_end = false;      // --scene: the scene never began, and no quit ended the run before it
  bool restart = false;            // Page Up: start again ...
  std::string restart_scene;       // ... at this scene ("" for the start)
  std::string handover;            // ... with the host as it was (Host::Handover)
  std::filesystem::path cwd;       // where the user ran the program
};

// The program's exit code (or the launcher's, when it could not start the show).
int RunTop(const Options& options, const dos::ProgramInfo& info, int (*body)(), TopRunMode mode, RunOutcome* outcome);

}  // namespace hosts
