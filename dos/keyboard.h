// The BIOS keyboard buffer: DOS character codes; an extended key is 0, then
// its scan code.
#pragma once

#include <cstdint>

namespace platform {

bool KeyWaiting();
std::uint8_t ReadKey();  // waits for a key when none is queued

}  // namespace platform
