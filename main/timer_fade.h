// Palette fades that run by themselves on the timer tick while the main line
// keeps drawing. Start one, draw (or busy-wait) until FadeDone(), then
// StopTimerFade(). Only one runs at a time; while it runs the main line
// never writes the hardware palette.
#pragma once

#include "graphics/types.h"

namespace timer_fade {

void ClearPalette(graphics::Palette& palette);  // all 768 components to 0

// Raises the palette now on the hardware to white: +4 a tick, 60 and above
// jump to 63; from black 16 ticks.
void FlashToWhite();
// Lowers white towards `target` (copied): -2 a tick, never below the target.
void FallFromWhite(const graphics::Palette& target);
bool FadeDone();
void StopTimerFade();
// True between a fade's start and StopTimerFade: a scene left early stops it.
bool TimerFadeRunning();

}  // namespace timer_fade
