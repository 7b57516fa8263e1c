// Shade bobs: a mask sprite whose covered pixels step the screen's colour
// index by one instead of drawing a colour, so paths build up into bands.
#pragma once

#include <array>
#include <cstdint>

namespace glowdab {

constexpr int kBobSize = 18;  // pixels a side

// A sprite buffer (width and height words, then the mask bytes); a byte
// that is not 0 marks a covered pixel.
using Bob = std::array<std::uint8_t, 4 + kBobSize * kBobSize>;

void SetBobSize(Bob& bob);    // 18x18
void SetDiscPattern(Bob& bob);
void SetSquarePattern(Bob& bob);

// Step every covered screen pixel: 126 -> 1, 254 -> 129, v -> v + 1 otherwise
// (255 -> 0). (x, y) is the top-left corner; rows above 0 and below 199 are
// skipped, columns are not clipped (callers stay inside 0..319).
void AddBob(int x, int y, const Bob& bob);
// As AddBob, but only pixels 0..127 change (126 -> 1, 127 -> 128): a
// background drawn in 128..255 stays as it is.
void AddBobLow(int x, int y, const Bob& bob);

// CRT controller start address (0Ch/0Dh): in this mode the screen shows the
// 64000 bytes from 4*start, modulo the 64 KB ring.
void SetDisplayStart(std::uint16_t start);

// A black frame rolls in from the top, one row every 3 ms, pushing the
// picture down out of view. Leaves the start address 200 rows back, so the
// screen shows the ring from byte 1536.
void RollOut();

}  // namespace glowdab
