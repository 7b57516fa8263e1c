/*
 * Turns a run's scene log into a list of scene starts, then formats that list. The list feeds a
 * table for --list-scenes, or the distinct names given when an unknown --scene is refused.
 */
#include "hosts/launch/scene_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/child_input.h"

namespace hosts {

std::vector<SceneStart> ScenesBegun(const pc::SceneLog& log) {
  std::vector<SceneStart> scenes;
  // Only the first entries that BelievableScenes allows are read. strnlen bounds the fixed name
  // arrays, which need not end in '\0'.
  const std::uint32_t n = pc::BelievableScenes(log);
  for (std::uint32_t i = 0; i < n; ++i) {
    const pc::SceneEvent& e = log.events[i];
    // End events are skipped.
    if (!e.begin) continue;
    scenes.push_back({std::string(e.program, strnlen(e.program, sizeof e.program)),
                      std::string(e.name, strnlen(e.name, sizeof e.name)), e.time_ns});
  }
  return scenes;
}

std::string SceneTable(const std::vector<SceneStart>& scenes, const std::string& run) {
  std::string text = "Running order (start in virtual seconds of a run with " + run + "):\n";
  text += "    start  program   scene\n";
  for (const SceneStart& s : scenes) {
    char line[160];
    // A start of 12.5e9 ns prints as "   12.500". The program name is padded to 8 columns.
    std::snprintf(line, sizeof line, "%9.3f  %-8s  %s\n", static_cast<double>(s.time_ns) / 1e9, s.program.c_str(),
                  s.name.c_str());
    text += line;
  }
  return text;
}

std::string SceneNames(const std::vector<SceneStart>& scenes) {
  std::vector<std::string> seen;
  std::string text;
  for (const SceneStart& s : scenes) {
    // The first appearance keeps its place and later repeats are skipped. An empty list gives
    // "none".
    if (std::find(seen.begin(), seen.end(), s.name) != seen.end()) continue;
    seen.push_back(s.name);
    if (!text.empty()) text += ", ";
    text += "\"" + s.name + "\"";
  }
  return text.empty() ? "none" : text;
}

}  // namespace hosts
