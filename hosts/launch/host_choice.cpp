/*
 * Picks the host from options and environment alone, and finds a recording name that does not
 * overwrite an earlier one.
 */
#include "hosts/launch/host_choice.h"

namespace hosts {

HostEnvironment ReadHostEnvironment(const std::function<const char*(const char*)>& getenv) {
  auto set = [&](const char* name) {
    const char* value = getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value;
  };
  return {set("DISPLAY") || set("WAYLAND_DISPLAY"), set("SDL_VIDEODRIVER")};
}

HostChoice ChooseHost(const Options& options, bool list_only, const HostEnvironment& env) {
  // The checks go in priority order: list, then record, then headless or frames, and a window only
  // last.
  if (list_only) return {HostKind::kList, ""};
  if (!options.record_path.empty()) return {HostKind::kRecord, ""};
  if (options.headless || !options.frames_dir.empty()) return {HostKind::kHeadless, ""};
  // The window says the same when asked to open; asked here, no SDL is started for nothing.
  if (!env.display && !env.driver_named) return {HostKind::kNoDisplay, "neither DISPLAY nor WAYLAND_DISPLAY is set"};
  return {HostKind::kWindow, ""};
}

std::string FreeRecordingName(const std::string& program, const std::function<bool(const std::string&)>& exists) {
  std::string file = program + ".mp4";
  // With PROGRAM.mp4 and PROGRAM-2.mp4 present this gives PROGRAM-3.mp4. The search stops at 9999
  // and returns that name even if it exists.
  for (int n = 2; exists(file) && n < 10000; ++n) file = program + "-" + std::to_string(n) + ".mp4";
  return file;
}

}  // namespace hosts
