// Time as a program sees it. Virtual nanoseconds; nothing here reads the
// wall clock.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace platform {

// Delay(ms): returns after that many virtual milliseconds.
void Delay(std::uint32_t ms);
// One pass of a busy-wait loop (a flag test): lets time and events move.
void Idle();
// Charges `ns` of work done by the caller.
void Charge(std::int64_t ns);
std::int64_t VirtualNow();  // ns since power-on

// The timer tick (18.2065 Hz). HookTimerTick installs `proc` and returns the
// one it replaces, which `proc` calls last; UnhookTimerTick puts it back.
TickProc HookTimerTick(TickProc proc);
void UnhookTimerTick(TickProc previous);

}  // namespace platform
