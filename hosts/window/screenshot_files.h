// Where F12 puts its pictures and what it calls them. The program main asks
// for the default folder; the window host names the files.
#pragma once

#include <functional>
#include <string>

namespace hosts {

// The user's pictures folder, then kambrel/: XDG_PICTURES_DIR from the
// environment, else from user-dirs.dirs (in XDG_CONFIG_HOME, else
// ~/.config), else ~/Pictures. `env` looks a variable up (nullptr: unset);
// "" when not even HOME is known.
std::string DefaultScreenshotDir(const std::function<const char*(const char*)>& env);

// "kambrel-VectorScene3": the program, then the scene when one runs, each
// kept to letters, digits, '-' and '_' (others become '_') so the name is
// safe as a file name.
std::string ScreenshotStem(const std::string& program, const std::string& scene);

}  // namespace hosts
