#include "hosts/launch/scene_restart.h"

#include <cstdio>
#include <cstring>

namespace platform {

void RequestSceneRestart(MachineState& machine) {
  HostLink& link = machine.link;
  if (link.unseen.load()) return;  // on its way to a scene already: nothing on screen to restart
  int running = 0;
  if (!link.quit.compare_exchange_strong(running, kSceneRestartQuit)) return;
  // The running program may be writing last_scene this moment; the name is
  // taken once the show has stopped (SceneRestartWanted).
  link.restart_wanted = true;
}

bool SceneRestartWanted(const MachineState& machine, std::string* scene) {
  const HostLink& link = machine.link;
  if (!link.restart_wanted || link.quit.load() != kSceneRestartQuit) return false;
  char name[sizeof link.last_scene + 1] = {};
  std::memcpy(name, link.last_scene, sizeof link.last_scene);
  *scene = name;
  return true;
}

std::vector<std::string> RestartArguments(int argc, char** argv, const std::string& scene) {
  std::vector<std::string> args(argv, argv + argc);
  // Options are read in order and a later --scene wins; --scene "" would be refused.
  std::size_t at = args.size();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") {
      at = i;
      break;
    }
  }
  if (!scene.empty()) {
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), "--scene=" + scene);
  } else {
    // From the start: an earlier --scene goes.
    std::vector<std::string> kept{args[0]};
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--scene" && i + 1 < args.size()) {
        ++i;
        continue;
      }
      if (args[i].rfind("--scene=", 0) == 0) continue;
      kept.push_back(args[i]);
    }
    args = kept;
  }
  return args;
}

}  // namespace platform
