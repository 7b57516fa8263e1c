// The closing text of the show, scrolled by FINROLL: 73 lines of at most 20
// characters, each in 32..96 (space to the back quote: no lower case).
#pragma once

#include <string_view>

namespace end_scroller {

constexpr int kClosingLines = 73;
constexpr int kLineLength = 20;  // characters at most

extern const std::string_view kClosingText[kClosingLines];

}  // namespace end_scroller
