#include "tests/support/music_show.h"

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "dos/console.h"
#include "dos/program.h"
#include "dos/ports.h"

namespace {

// One more band each frame, so every frame differs from the last.
struct Bands {
  void Run() {
    for (int i = 0; i < 100; ++i) {
      graphics::WaitRetrace();
      std::uint8_t* band = graphics::Screen().pixels + (i * 2) * graphics::kScreenWidth;
      for (int k = 0; k < 2 * graphics::kScreenWidth; ++k) band[k] = static_cast<std::uint8_t>(i * 2 + 40);
      dos::ChargeVideo(2 * graphics::kScreenWidth);
    }
  }
};

}  // namespace

int RunMusicShow() {
  dos::StartProgram("PLAY.EXE", " DRUMDEMO.MOD");
  graphics::OpenGraphics();
  graphics::WaitRetrace();  // the mode's own palette shows for a frame, however the start is timed
  graphics::Palette palette{};
  graphics::PaletteRamp(palette, 0, 255, 0, 0, 0, 63, 40, 20);
  graphics::WritePalette(palette);
  dos::PlayScene<Bands>("Bands");
  graphics::CloseGraph();
  dos::StartProgram("PLAY.EXE", "");
  dos::WriteLn("Show over.");
  return 0;
}
