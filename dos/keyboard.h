// The BIOS keyboard buffer (INT 16h): DOS character codes (Esc 27, Enter
// 13); an extended key is 0, then its scan code. Called by programs that
// wait for or poll keys; each call charges one BIOS call, and a wait lets
// virtual time run until a key comes.
#pragma once

#include <cstdint>

namespace dos {

constexpr std::uint8_t kEsc = 27;

bool KeyWaiting();
std::uint8_t ReadKey();  // waits for a key when none is queued
// Reads the waiting key, if there is one, and says whether it was Esc; any
// other key read is dropped. Never waits.
bool EscPressed();

}  // namespace dos
