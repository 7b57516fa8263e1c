// What the period machine took for each kind of work, in virtual nanoseconds.
// Every routine that does real work charges one of these, so unpaced loops run
// at the speed they had and no loop can spin without time moving.
#pragma once

#include <cstdint>

namespace pc {

enum class Speed : std::uint8_t { k486, kPentium, kMax };

struct CostProfile {
  std::int64_t port_io;          // one IN/OUT to a VGA port on the local bus
  std::int64_t isa_port_io;      // one IN/OUT to the timer or speaker ports on the ISA bus
  std::int64_t video_byte;       // one byte written to or read from video memory (rep movsd pace)
  std::int64_t memory_byte;      // one byte moved in main memory (rep movsd pace)
  std::int64_t pixel_call;       // PutPixel/GetPixel: call, bounds check, multiply, store
  std::int64_t span_setup;       // starting one horizontal span of a filled shape
  std::int64_t poly_call;        // one BGI FillPoly: edge table, sort, clipping and driver dispatch
  std::int64_t vertex_math;      // one vertex through a rotation or projection in 6-byte Reals
  std::int64_t float_op;         // one sin/cos/sqrt/division in 6-byte Reals
  std::int64_t file_call;        // one DOS read call (through the disk cache)
  std::int64_t file_byte;        // one byte from the disk cache into memory
  std::int64_t bios_call;        // one INT 10h/16h service call
  std::int64_t random_call;      // one draw of the run-time library's generator
  std::int64_t idle;             // one pass of a busy-wait loop that only tests a flag
};

// 66 MHz 486 with a local-bus VGA.
inline constexpr CostProfile kCost486 = {
    300,     // port_io: ~20 bus clocks at 66 MHz
    1000,    // isa_port_io: an 8 MHz ISA cycle with wait states
    30,      // video_byte: local-bus VGA sustains about 33 MB/s
    15,      // memory_byte: rep movsd from cache-missing DRAM, about 66 MB/s
    600,     // pixel_call: ~40 clocks of Pascal call and address arithmetic
    900,     // span_setup: edge-list lookups and the call into the fill loop
    100000,  // poly_call: edge table, sort and clip of the generic polygon fill, ~6600 clocks
    200000,  // vertex_math: 9 multiplies and 6 adds of the run-time library's software Reals (~13 us each)
    150000,  // float_op: a software Real sin/cos/sqrt, a series of some ten multiplies and adds
    100000,  // file_call: DOS INT 21h through SMARTDRV
    500,     // file_byte: about 2 MB/s out of the disk cache
    5000,    // bios_call: interrupt entry, dispatch and return
    1000,    // random_call: 32-bit multiply emulated in 16-bit code
    10000,   // idle: a flag test loop sampled every 10 us; events land on time anyway
};

// 100 MHz Pentium with a PCI VGA: roughly 2.5x the CPU, 2x the video bus.
inline constexpr CostProfile kCostPentium = {
    200, 1000, 15, 6, 200, 350, 40000, 80000, 60000, 50000, 250, 2000, 300, 10000,
};

// Nothing charged: virtual time follows the wall clock.
inline constexpr CostProfile kCostMax = {};

inline const CostProfile& ProfileFor(Speed speed) {
  return speed == Speed::kMax ? kCostMax : speed == Speed::kPentium ? kCostPentium : kCost486;
}

}  // namespace pc
