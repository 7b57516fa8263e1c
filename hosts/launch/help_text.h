// --help: the options (UsageText) and then the window's own keys, the list
// F1 shows in the window.
#pragma once

#include <string>

namespace hosts {

std::string HelpText(const std::string& program);

}  // namespace hosts
