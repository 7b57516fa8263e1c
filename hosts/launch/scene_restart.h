// Page Up in the window: the show starts again at the scene on screen. The
// window calls RequestSceneRestart; the show then ends as on any quit
// request, and ProgramMain, once the machine is gone, runs the same command
// line again with --scene (the run-up unseen, as --scene always does), in
// the same process: nothing of the old show is left running.
#pragma once

#include <string>
#include <vector>

#include "pc/machine_state.h"

namespace platform {

// Exit code of every program of a show ended for a restart.
constexpr int kSceneRestartQuit = 131;

// Asks the show to end and start again at the scene begun last (from the
// start when none has begun yet). Safe from a host thread; a show already
// ending for another reason, or still running unseen to its --scene, is
// left as it is.
void RequestSceneRestart(MachineState& machine);

// Whether the show ended on such a request, and the scene to start at
// ("" for the start).
bool SceneRestartWanted(const MachineState& machine, std::string* scene);

// `argv` (argc entries) with --scene set to `scene` (dropped for ""), for the run after a restart.
std::vector<std::string> RestartArguments(int argc, char** argv, const std::string& scene);

}  // namespace platform
