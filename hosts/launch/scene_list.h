// The scenes of a run as the scene log (pc/scene_log.h) holds them: the
// --list-scenes table and the names an unknown --scene is told about.
// Called by ProgramMain once the show has ended. Times are virtual.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/scene_log.h"

namespace hosts {

struct SceneStart {
  std::string program, name;
  std::int64_t time_ns;
};

// Every scene begun, in order.
std::vector<SceneStart> ScenesBegun(const pc::SceneLog& log);

// One line a scene: start in virtual seconds, program, scene name; under a
// heading naming `run` (the options the times are for).
std::string SceneTable(const std::vector<SceneStart>& scenes, const std::string& run);

// The names, each once, in running order, quoted and comma-separated.
std::string SceneNames(const std::vector<SceneStart>& scenes);

}  // namespace hosts
