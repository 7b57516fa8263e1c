/*
 * Drives the VGA DAC through its ports: 0x3C8 sets the write index and 0x3C7 the read index, after
 * which each access of 0x3C9 moves one component and the index advances every three, so a whole
 * palette goes in one burst from entry 0.
 */
#include "graphics/palette.h"

#include "dos/clock.h"
#include "dos/ports.h"

namespace graphics {
namespace {

void WaitRetraceActive() { dos::WaitPort(0x3DA, 0x08, 0x08); }

}  // namespace

void SetColour(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  dos::Out(0x3C8, index);
  dos::Out(0x3C9, red);
  dos::Out(0x3C9, green);
  dos::Out(0x3C9, blue);
}

void ReadPalette(Palette& palette) {
  dos::Out(0x3C7, 0);
  for (std::uint8_t& c : palette) c = dos::In(0x3C9);
}

void WritePalette(const Palette& palette) {
  dos::Out(0x3C8, 0);
  for (std::uint8_t c : palette) dos::Out(0x3C9, c);
}

void BlackPalette() {
  dos::Out(0x3C8, 0);
  for (int i = 0; i < 768; ++i) dos::Out(0x3C9, 0);
}

void ClearPalette(Palette& palette) { palette.fill(0); }

void FadeIn(const Palette& target, std::uint8_t step, std::uint8_t pause) {
  Palette w{};
  for (int level = 1; level < 63; level += step) {
    for (int k = 0; k < 768; ++k)
      if (w[k] + step < target[k]) w[k] = static_cast<std::uint8_t>(w[k] + step);
    WaitRetraceActive();
    WritePalette(w);
    dos::Delay(pause);
  }
}

void FadeOut(const Palette& source, std::uint8_t step, std::uint8_t pause) {
  Palette w = source;
  for (int level = 62; level > 0; level -= step) {
    // Components smaller than one step keep their remainder, which the closing BlackPalette
    // clears.
    for (std::uint8_t& c : w)
      if (c >= step) c = static_cast<std::uint8_t>(c - step);
    WaitRetraceActive();
    WritePalette(w);
    dos::Delay(pause);
  }
  BlackPalette();
}

void PaletteRamp(Palette& palette, std::uint8_t first, std::uint8_t last, std::uint8_t r1, std::uint8_t g1,
                 std::uint8_t b1, std::uint8_t r2, std::uint8_t g2, std::uint8_t b2) {
  if (first > last) first = last;
  const int n = last - first + 1;
  const int start[3] = {r1, g1, b1};
  const int end[3] = {r2, g2, b2};
  for (int c = 0; c < 3; ++c) {
    const double d = static_cast<double>(end[c] - start[c]) / n;
    for (int i = 0; i < n; ++i)
      palette[(first + i) * 3 + c] = static_cast<std::uint8_t>(start[c] + static_cast<int>(i * d));
  }
}

}  // namespace graphics
