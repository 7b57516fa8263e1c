// Which host a top process runs the show under, worked out from the options
// and the environment alone, before any module is loaded or window opened.
#pragma once

#include <functional>
#include <string>

#include "hosts/launch/options.h"

namespace hosts {

enum class HostKind {
  kList,      // headless, console dropped: the scene log is all that is wanted
  kHeadless,  // --headless or --frames
  kRecord,    // --record
  kWindow,
  kNoDisplay,  // a window was wanted where there is no display: the show records itself
};

// What of the environment bears on the choice.
struct HostEnvironment {
  bool display = false;       // DISPLAY or WAYLAND_DISPLAY is set
  bool driver_named = false;  // SDL_VIDEODRIVER names a video driver: a window is tried without a display
};
HostEnvironment ReadHostEnvironment(const std::function<const char*(const char*)>& getenv);

struct HostChoice {
  HostKind kind;
  std::string why_not;  // kNoDisplay: why there is no window
};
HostChoice ChooseHost(const Options& options, bool list_only, const HostEnvironment& env);

// The recording made for want of a display: PROGRAM.mp4, else the first of
// PROGRAM-2.mp4, PROGRAM-3.mp4, ... that does not exist, so an earlier one stays.
std::string FreeRecordingName(const std::string& program, const std::function<bool(const std::string&)>& exists);

}  // namespace hosts
