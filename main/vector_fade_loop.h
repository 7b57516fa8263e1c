// The frame loop of the three vector scenes, called from their Run(): the
// screen falls from white to the working palette, the scene plays until its
// key rules end it, then flashes out to white. The object is drawn and
// turned every frame of all three phases; the fades run on the timer tick.
#pragma once

#include "graphics/timer_fade.h"
#include "main/working_palette.h"
#include "dos/keyboard.h"

namespace vector_fade {

// Frames drawn in each phase.
struct PhaseFrames {
  int fade_in = 0, main = 0, fade_out = 0;
};

// Where in a main-phase frame the keyboard is read.
enum class KeyRead { kBeforeTurn, kAfterTurn };

// What differs between the scenes. Esc always ends the main phase, but only
// once the first main frame is drawn: an Esc from the fall waits until then.
struct Rules {
  KeyRead key_read;
  int last_frame = 0;              // frames in all after which the main phase ends too; 0: only Esc
  bool flash_drops_keys = false;   // the flash reads keys and drops them; else they wait for what follows
  void (*after_fall)() = nullptr;  // once the fall is over, before the first main frame
};

// Stops a fade the scene leaves early (a quit or a run-time error): no tick
// may outlive the scene.
class FadeGuard {
 public:
  FadeGuard() = default;
  ~FadeGuard() {
    if (graphics::TimerFadeRunning()) graphics::StopTimerFade();
  }
  FadeGuard(const FadeGuard&) = delete;
  FadeGuard& operator=(const FadeGuard&) = delete;
};

// Scene needs DrawSceneFrame() (one frame onto the screen) and Turn().
template <typename Scene>
void Play(Scene& scene, const Rules& rules, PhaseFrames& frames) {
  const FadeGuard guard;
  graphics::FallFromWhite(kambrel::WorkingPalette());
  do {
    scene.DrawSceneFrame();
    scene.Turn();
    ++frames.fade_in;
  } while (!graphics::FadeDone());
  graphics::StopTimerFade();
  if (rules.after_fall) rules.after_fall();

  bool esc = false;
  do {
    scene.DrawSceneFrame();
    if (rules.key_read == KeyRead::kBeforeTurn) esc = dos::EscPressed();
    scene.Turn();
    if (rules.key_read == KeyRead::kAfterTurn) esc = dos::EscPressed();
    ++frames.main;
  } while (!esc && (rules.last_frame == 0 || frames.fade_in + frames.main < rules.last_frame));

  graphics::FlashToWhite();
  do {
    scene.DrawSceneFrame();
    if (rules.flash_drops_keys && dos::KeyWaiting()) dos::ReadKey();
    scene.Turn();
    ++frames.fade_out;
  } while (!graphics::FadeDone());
  graphics::StopTimerFade();
}

}  // namespace vector_fade
