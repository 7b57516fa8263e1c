/*
 * Draws a 320x200 test picture and shows it as the scene "Testcard". It draws four 64-entry
 * palette ramps, a band of every colour index, a filled ellipse, a filled triangle, a line and a
 * line of text. The scene fades the picture in, holds it, and fades it out. Afterwards the
 * graphics are closed and a line is written to the console.
 */
#include "tests/support/testcard.h"

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "graphics/text.h"
#include "dos/clock.h"
#include "dos/console.h"
#include "dos/keyboard.h"
#include "dos/program.h"

using namespace graphics;

namespace {

// Fades the drawn card in, holds it for 70 frames or until a key waits, and
// fades it out.
class Testcard {
 public:
  explicit Testcard(const Palette& palette) : palette_(palette) {}
  void Run() {
    FadeIn(palette_, 2, 10);
    WritePalette(palette_);
    // Holds for at most 70 retraces; a waiting key only ends the hold early and is not read here.
    for (int i = 0; i < 70 && !dos::KeyWaiting(); ++i) WaitRetrace();
    FadeOut(palette_, 2, 10);
  }

 private:
  // Held by reference, so the palette must outlive the scene: here `pal` in RunTestcard stays
  // alive until PlayScene returns.
  const Palette& palette_;
};

}  // namespace

int RunTestcard() {
  OpenGraphics();
  BlackPalette();
  Palette pal{};
  // Ramps run over 64 entries each, from the first colour to the second, so the four cover all 256
  // entries.
  PaletteRamp(pal, 0, 63, 0, 0, 0, 63, 63, 63);
  PaletteRamp(pal, 64, 127, 63, 0, 0, 0, 0, 63);
  PaletteRamp(pal, 128, 191, 0, 63, 0, 63, 63, 0);
  PaletteRamp(pal, 192, 255, 63, 63, 63, 63, 0, 63);
  // Maps column x onto index x * 256 / 320, so the 40-row band holds every index: x = 160 gives
  // 128, and x = 319 gives 255.
  for (int x = 0; x < 320; ++x)
    for (int y = 0; y < 40; ++y) PutPixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(x * 256 / 320));
  SetColor(63);
  SetFillStyle(1, 100);
  FillEllipse(80, 120, 50, 35);
  const Point tri[3] = {{170, 170}, {300, 160}, {230, 60}};
  SetFillStyle(1, 150);
  FillPoly(3, tri);
  SetColor(230);
  Line(0, 199, 319, 45);
  SelectTallFont();
  WriteAt(1, 11, 63, "TESTCARD 320x200");

  dos::PlayScene<Testcard>("Testcard", pal);
  CloseGraph();
  dos::WriteLn("Testcard done.");
  return 0;
}
