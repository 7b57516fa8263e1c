// Time as a program sees it, and the work it charges. Called by every
// program and library routine that waits or does real work. Units: virtual
// nanoseconds since power-on; nothing here reads the wall clock.
#pragma once

#include <cstdint>

namespace dos {

// The kinds of work the period machine's cost table prices (one entry each).
enum class Work : std::uint8_t {
  kPortIo,      // one IN/OUT to a VGA port on the local bus
  kIsaPortIo,   // one IN/OUT to the timer or speaker ports on the ISA bus
  kVideoByte,   // one byte written to or read from video memory
  kMemoryByte,  // one byte moved in main memory
  kPixelCall,   // one PutPixel/GetPixel call (about 40 CPU clocks)
  kSpanSetup,   // starting one horizontal span of a filled shape
  kPolyCall,    // one generic polygon fill call
  kVertexMath,  // one vertex through a rotation or projection in software Reals
  kFloatOp,     // one sin/cos/sqrt/division in software Reals
  kFileCall,    // one DOS file call
  kFileByte,    // one byte read from the disk cache
  kBiosCall,    // one BIOS service call
  kRandomCall,  // one draw of the run-time library's generator
  kIdle,        // one pass of a busy-wait loop that only tests a flag
};

// Charges `count` units of `kind`, each 1/`share` of the table's entry (a
// share of 40 makes a pixel call's fortieth: one CPU clock). Due events run
// on the way; a quit request ends the program here.
void Charge(Work kind, std::int64_t count = 1, std::int64_t share = 1);
// Charges `ns` of work whose pace the program sets itself (not the table's).
void Charge(std::int64_t ns);

// Delay(ms): returns after that many virtual milliseconds.
void Delay(std::uint32_t ms);
// One pass of a busy-wait loop (a flag test): lets time and events move.
void Idle();
std::int64_t VirtualNow();  // ns since power-on

// The timer tick (18.2065 Hz). HookTimerTick installs `proc` and returns the
// one it replaces, which `proc` calls last; UnhookTimerTick puts it back.
// Procedures run between two steps of the program, one at a time.
using TickProc = void (*)();
TickProc HookTimerTick(TickProc proc);
void UnhookTimerTick(TickProc previous);

}  // namespace dos
