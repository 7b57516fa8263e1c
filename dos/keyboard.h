// The BIOS keyboard buffer: DOS character codes; an extended key is 0, then
// its scan code.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint8_t kEsc = 27;

bool KeyWaiting();
std::uint8_t ReadKey();  // waits for a key when none is queued
// Reads the waiting key, if there is one, and says whether it was Esc; any
// other key read is dropped. Never waits.
bool EscPressed();

}  // namespace platform
