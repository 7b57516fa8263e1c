#include "dos/clock.h"

namespace platform {

void Delay(std::uint32_t ms) { Pc().Wait(static_cast<std::int64_t>(ms) * 1000000); }
void Idle() { Pc().Advance(Pc().cost().idle); }
void Charge(std::int64_t ns) { Pc().Advance(ns); }
std::int64_t VirtualNow() { return Pc().now(); }
TickProc HookTimerTick(TickProc proc) { return Pc().HookTick(proc); }
void UnhookTimerTick(TickProc previous) { Pc().UnhookTick(previous); }

}  // namespace platform
