/*
 * Turns each kind of work into virtual nanoseconds through the current machine's cost table, and
 * passes waits, idle passes, the clock and timer hooks straight to that machine. Charge finds the
 * cost field for a Work value through a table of member pointers indexed by the enum, then scales
 * it by count and share.
 */
#include "dos/clock.h"

#include <type_traits>

#include "pc/machine.h"

namespace dos {
namespace {

// The cost table's entry for each kind, in the order of Work.
constexpr std::int64_t pc::CostProfile::*kEntry[] = {
    &pc::CostProfile::port_io,     &pc::CostProfile::isa_port_io, &pc::CostProfile::video_byte,
    &pc::CostProfile::memory_byte, &pc::CostProfile::pixel_call,  &pc::CostProfile::span_setup,
    &pc::CostProfile::poly_call,   &pc::CostProfile::vertex_math, &pc::CostProfile::float_op,
    &pc::CostProfile::file_call,   &pc::CostProfile::file_byte,   &pc::CostProfile::bios_call,
    &pc::CostProfile::random_call, &pc::CostProfile::idle,
};
// These two checks keep kEntry, Work and CostProfile in step, so adding a kind of work or a cost
// field without a matching entry fails the build.
static_assert(std::size(kEntry) == static_cast<std::size_t>(Work::kIdle) + 1, "one entry per kind of work");
static_assert(sizeof(pc::CostProfile) == std::size(kEntry) * sizeof(std::int64_t), "every entry has a kind of work");

static_assert(std::is_same_v<TickProc, pc::TimerInterrupt::Handler>);

}  // namespace

void Charge(Work kind, std::int64_t count, std::int64_t share) {
  pc::Machine& pc = pc::Pc();
  // Multiplies before dividing, so a share keeps its precision: an entry of 400 with count 3 and
  // share 40 charges 400*3/40 = 30, and any remainder is dropped.
  pc.Advance(pc.cost().*kEntry[static_cast<std::size_t>(kind)] * count / share);
}

void Charge(std::int64_t ns) { pc::Pc().Advance(ns); }
void Delay(std::uint32_t ms) { pc::Pc().Wait(static_cast<std::int64_t>(ms) * 1000000); }
void Idle() { pc::Pc().Poll(pc::Pc().cost().idle); }
std::int64_t VirtualNow() { return pc::Pc().now(); }
TickProc HookTimerTick(TickProc proc) { return pc::Pc().timer().Hook(proc); }
void UnhookTimerTick(TickProc previous) { pc::Pc().timer().Unhook(previous); }

}  // namespace dos
