// The adapter as a program reaches it: I/O ports and video memory. Called
// by the graphics library and programs that program the VGA directly. Each
// port access charges one local-bus I/O, each byte through VideoWrite or
// VideoRead one video byte; ports are 16-bit numbers, values 8-bit.
#pragma once

#include <cstdint>

namespace dos {

void Out(std::uint16_t port, std::uint8_t value);
std::uint8_t In(std::uint16_t port);

// The busy wait `do value = In(port); while ((value & mask) != want);`,
// returning the last value read. Time, events and port state come out as
// from that loop read by read; where the port's value cannot change before
// the next event (input status), the reads in between are charged in one step.
std::uint8_t WaitPort(std::uint16_t port, std::uint8_t mask, std::uint8_t want);

// The linear 64 KB ring of the chained 256-colour mode (A000:0000). Writes
// through it are charged by the caller (ChargeVideo).
std::uint8_t* VideoMemory();
void ChargeVideo(std::uint32_t bytes);

// A byte write or read at A000:offset through the sequencer and graphics
// controller (map mask, chain-4, read map select).
void VideoWrite(std::uint16_t offset, std::uint8_t value);
std::uint8_t VideoRead(std::uint16_t offset);

}  // namespace dos
