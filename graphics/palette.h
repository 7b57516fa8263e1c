// The hardware palette (the DAC), stepped fades and colour ramps.
#pragma once

#include <cstdint>

#include "graphics/types.h"

namespace graphics {

void SetColour(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
void ReadPalette(Palette& palette);
void WritePalette(const Palette& palette);  // one burst of 768, entry 0 first
void BlackPalette();
void ClearPalette(Palette& palette);  // all 768 components to 0, in memory only

// Fades from black towards `target`, stopping each component at the largest
// multiple of `step` below it: ceil(62/step) passes, each after the retrace
// and followed by Delay(pause).
void FadeIn(const Palette& target, std::uint8_t step, std::uint8_t pause);
// Fades from `source` to black, then writes an all-black palette.
void FadeOut(const Palette& source, std::uint8_t step, std::uint8_t pause);

// Entries first..last get a linear ramp from (r1,g1,b1) towards (r2,g2,b2);
// the divisor is the entry count, so the last entry stops short of the end.
void PaletteRamp(Palette& palette, std::uint8_t first, std::uint8_t last, std::uint8_t r1, std::uint8_t g1,
                 std::uint8_t b1, std::uint8_t r2, std::uint8_t g2, std::uint8_t b2);

}  // namespace graphics
