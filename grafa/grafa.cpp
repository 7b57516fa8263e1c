#include "grafa/grafa.h"

#include <string>

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "dos/keyboard.h"
#include "dos/program.h"
#include "dos/random.h"

namespace grafa {
namespace {

// Entries 1..63 a grey ramp (k, k, k); 0 and 64..255 stay black.
void GreyPalette() {
  for (int k = 1; k <= 63; ++k) graphics::SetRGBPalette(k, k, k, k);
}

// A blue-grey ramp for the surface and, drawn while the display is off, a
// dithered magenta gradient four rows a step.
void DitheredBackground() {
  graphics::Palette working{};
  graphics::ReadPalette(working);
  graphics::PaletteRamp(working, 0, 63, 12, 6, 10, 34, 45, 59);
  graphics::SetBorder(255);
  graphics::WritePalette(working);
  graphics::ScreenOff();
  for (int k = 64; k <= 127; ++k) graphics::SetRGBPalette(k, k - 64, 0, k - 64);
  for (std::uint16_t y = 0; y < 200; ++y)
    for (std::uint16_t x = 0; x < 320; ++x)
      graphics::PutPixel(x, y, static_cast<std::uint8_t>(64 + y / 4 + dos::Random(8)));
  graphics::ScreenOn();
}

}  // namespace

PlotScene::PlotScene(const SurfaceConfig& config) : plot_(config) {
  if (config.dithered_background) {
    DitheredBackground();
  } else {
    GreyPalette();
  }
}

void FinishedSurface::Run() { dos::ReadKey(); }

int RunSurfaceProgram(const SurfaceConfig& config) {
  graphics::OpenGraphics();
  graphics::BlackPalette();
  const std::string name = config.name;
  dos::PlayScene<PlotScene>(name + "Plot", config);
  dos::PlayScene<FinishedSurface>(name);
  graphics::CloseGraph();
  return 0;
}

}  // namespace grafa

int RunGrafa2() { return grafa::RunSurfaceProgram(grafa::kGrafa2); }
int RunGrafa3() { return grafa::RunSurfaceProgram(grafa::kGrafa3); }
int RunGrafa8() { return grafa::RunSurfaceProgram(grafa::kGrafa8); }
int RunGrafa9() { return grafa::RunSurfaceProgram(grafa::kGrafa9); }
