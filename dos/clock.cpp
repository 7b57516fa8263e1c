#include "dos/clock.h"

#include <type_traits>

#include "pc/machine.h"

namespace platform {
namespace {

// The cost table's entry for each kind, in the order of Work.
constexpr std::int64_t CostProfile::*kEntry[] = {
    &CostProfile::port_io,    &CostProfile::isa_port_io, &CostProfile::video_byte,  &CostProfile::memory_byte,
    &CostProfile::pixel_call, &CostProfile::span_setup,  &CostProfile::poly_call,   &CostProfile::vertex_math,
    &CostProfile::float_op,   &CostProfile::file_call,   &CostProfile::file_byte,   &CostProfile::bios_call,
    &CostProfile::random_call, &CostProfile::idle,
};
static_assert(std::size(kEntry) == static_cast<std::size_t>(Work::kIdle) + 1, "one entry per kind of work");
static_assert(sizeof(CostProfile) == std::size(kEntry) * sizeof(std::int64_t), "every entry has a kind of work");

static_assert(std::is_same_v<TickProc, TimerInterrupt::Handler>);

}  // namespace

void Charge(Work kind, std::int64_t count, std::int64_t share) {
  Machine& pc = Pc();
  pc.Advance(pc.cost().*kEntry[static_cast<std::size_t>(kind)] * count / share);
}

void Charge(std::int64_t ns) { Pc().Advance(ns); }
void Delay(std::uint32_t ms) { Pc().Wait(static_cast<std::int64_t>(ms) * 1000000); }
void Idle() { Pc().Poll(Pc().cost().idle); }
std::int64_t VirtualNow() { return Pc().now(); }
TickProc HookTimerTick(TickProc proc) { return Pc().timer().Hook(proc); }
void UnhookTimerTick(TickProc previous) { Pc().timer().Unhook(previous); }

}  // namespace platform
