// The BIOS keyboard buffer (INT 16h): DOS character codes (Esc 27, Enter
// 13); an extended key is 0, then its scan code. Called by programs that
// wait for or poll keys; each call charges one BIOS call, and a wait lets
// virtual time run until a key comes.
#pragma once

#include <cstdint>

namespace platform {

bool KeyWaiting();
std::uint8_t ReadKey();  // waits for a key when none is queued

}  // namespace platform
