// Palette fades that run by themselves on the timer tick while the main line
// keeps drawing. Start one, draw (or busy-wait) until FadeDone(), then
// StopTimerFade(); WaitForTimerFade() does the busy-wait and the stop. Only
// one runs at a time; while it runs the main line never writes the hardware
// palette. Used by kambrel's title cards and scenes.
#pragma once

#include "graphics/types.h"

namespace graphics {

// Raises the palette now on the hardware to white: +4 a tick, 60 and above
// jump to 63; from black 16 ticks.
void FlashToWhite();
// Lowers white towards `target` (copied): -2 a tick, never below the target.
void FallFromWhite(const Palette& target);
bool FadeDone();
void StopTimerFade();
// Idles until the running fade is done, then stops it.
void WaitForTimerFade();
// True between a fade's start and StopTimerFade: a scene left early stops it.
bool TimerFadeRunning();

}  // namespace graphics
