#include "main/title_card.h"

#include <utility>

#include "graphics/palette.h"
#include "graphics/picture.h"
#include "graphics/timer_fade.h"
#include "main/working_palette.h"
#include "dos/clock.h"
#include "dos/program.h"
#include "dos/program_state.h"

namespace title {

namespace {

constexpr std::uint8_t kFadeStep = 1;        // per component and pass: 62 passes
constexpr std::uint8_t kFadePauseMs = 30;    // after each pass
constexpr std::uint32_t kHoldMs = 2500;

}  // namespace

TitleCard::TitleCard(std::string file, CardEdge from, CardEdge to) : file_(std::move(file)), from_(from), to_(to) {}

void TitleCard::Run() {
  graphics::Palette& working = kambrel::WorkingPalette();
  graphics::ReadPicture(card_palette_, file_);  // invisible under the current palette
  graphics::ClearPalette(working);
  if (from_ == CardEdge::kWhite) {
    graphics::FallFromWhite(working);  // the white screen darkens to black
    graphics::WaitForTimerFade();
  }
  working = card_palette_;
  graphics::BlackPalette();
  graphics::FadeIn(working, kFadeStep, kFadePauseMs);
  dos::Delay(kHoldMs);
  // FadeIn stops one below the file's components: keep what is really shown.
  graphics::ReadPalette(working);
  if (to_ == CardEdge::kWhite) {
    graphics::FlashToWhite();
    graphics::WaitForTimerFade();
  } else {
    graphics::FadeOut(working, kFadeStep, kFadePauseMs);
  }
}

void ShowTitleCard(const std::string& file, CardEdge from, CardEdge to) {
  dos::PlayScene<TitleCard>("TitleCard " + file, file, from, to);
}

}  // namespace title
