#include "main/title_card.h"

#include "graphics/palette.h"
#include "graphics/picture.h"
#include "main/timer_fade.h"
#include "main/working_palette.h"
#include "dos/clock.h"
#include "dos/program.h"
#include "dos/program_state.h"

namespace {

constexpr std::uint8_t kFadeStep = 1;        // per component and pass: 62 passes
constexpr std::uint8_t kFadePauseMs = 30;    // after each pass
constexpr std::uint32_t kHoldMs = 2500;

graphics::Palette g_card_palette;  // the file's palette, as read
const platform::PerProgram kCardPalettePerProgram(g_card_palette);

void WaitForFade() {
  while (!timer_fade::FadeDone()) platform::Idle();
  timer_fade::StopTimerFade();
}

}  // namespace

void ShowTitleCard(const std::string& name, bool white_in, bool white_out) {
  const std::string scene = "TitleCard " + name;
  platform::SceneBegin(scene);
  graphics::Palette& working = WorkingPalette();
  graphics::ReadPicture(g_card_palette, name);  // invisible under the current palette
  timer_fade::ClearPalette(working);
  if (white_in) {
    timer_fade::FallFromWhite(working);  // the white screen darkens to black
    WaitForFade();
  }
  working = g_card_palette;
  graphics::BlackPalette();
  graphics::FadeIn(working, kFadeStep, kFadePauseMs);
  platform::Delay(kHoldMs);
  // FadeIn stops one below the file's components: keep what is really shown.
  graphics::ReadPalette(working);
  if (white_out) {
    timer_fade::FlashToWhite();
    WaitForFade();
  } else {
    graphics::FadeOut(working, kFadeStep, kFadePauseMs);
  }
  platform::SceneEnd(scene);
}
