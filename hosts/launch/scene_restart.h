// Moving around the show from a host. Page Up: the show starts again at the
// scene on screen. The host calls RequestSceneRestart; the show then ends as
// on any quit request, and ProgramMain, once the machine is gone, runs the
// same command line again with --scene (the run-up unseen, as --scene always
// does), in the same process: nothing of the old show is left running.
// Page Down and forward jumps go on in the running show (the machine's side
// is in pc/key_queue.h): frames after them are those of a seeded run given
// the same keys at the same virtual moments (the trace's "skip_key" lines).
#pragma once

#include <string>
#include <vector>

#include "pc/show_state.h"

namespace hosts {

// Exit code of every program of a show ended for a restart.
constexpr int kSceneRestartQuit = 131;

// Asks the show to end and start again at the scene begun last (from the
// start when none has begun yet). Safe from a host thread; a show already
// ending for another reason, or still running unseen to its --scene, is
// left as it is.
void RequestSceneRestart(pc::ShowState& show);
// The same, at `scene` (a backward jump): honoured while unseen too. False
// when refused (a name that does not fit, a show already ending).
bool RequestSceneRestart(pc::ShowState& show, const std::string& scene);

// Whether the show ended on such a request, and the scene to start at
// ("" for the start).
bool SceneRestartWanted(const pc::ShowState& show, std::string* scene);

// Page Down: one scene on from the scene the show is heading to (the one
// running, or the next to begin; during a skip, the skip's). The show runs
// unseen and unpaced until the begin that many presses away is reached and
// is shown from that scene's first frame; past the last scene it runs to its
// end unseen. Safe from a host thread. Returns the scene begins still to pass
// (a forward jump's scene counted as one), 0 when refused (the show ending).
int RequestNextScene(pc::ShowState& show);

enum class SceneJump { kRefused, kForward, kBackward };
// To `scene`, by name as the scene list gives it (case is ignored). One that
// has begun in this run (the one running included) is backward: the show
// starts again at it as Page Up does (RequestSceneRestart). Any other is
// forward: the show runs on unseen until it begins, and to its end if it
// never does. Refused: "" or a name too long, the show ending.
SceneJump RequestSceneJump(pc::ShowState& show, const std::string& scene);

// For the host's notice while the show runs unseen (a skip, a jump or the
// run-up to --scene). Read from any host thread.
struct SceneSkipProgress {
  bool active = false;       // running unseen towards a scene
  std::string heading;       // the scene it heads for, when named (a jump, --scene); "" for Page Down
  int scenes_to_go = 0;      // begins still to pass, `heading`'s counted as one
  std::string passing;       // the scene running now, unseen ("" between scenes)
  double virtual_s = 0;      // virtual seconds run since the request
};
SceneSkipProgress SceneSkipNow(const pc::ShowState& show);

// Whether the show ran to its end still short of its --scene: that name
// has no scene in the run (a skip or jump that ran out is a normal end).
bool StartSceneMissed(const pc::ShowState& show);

// `argv` (argc entries) with --scene set to `scene` (dropped for ""), for the run after a restart.
std::vector<std::string> RestartArguments(int argc, char** argv, const std::string& scene);

}  // namespace hosts
