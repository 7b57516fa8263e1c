/*
 * Runs one fade at a time on shared per-program state: a start call seeds the working palette F
 * and hooks a tick procedure, which steps F, writes it after a retrace, sets the done flag and
 * chains to the procedure hooked before it; StopTimerFade unhooks it.
 */
#include "graphics/timer_fade.h"

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "dos/clock.h"
#include "dos/program_state.h"

namespace graphics {
namespace {

Palette g_fade;    // F: what the tick writes
Palette g_target;  // T: the fall's goal
// Set by the tick procedure and polled by the main line; it starts true, so FadeDone holds before
// any fade.
volatile bool g_done = true;
dos::TickProc g_previous = nullptr;
bool g_running = false;  // a fade's tick procedure is hooked
const dos::PerProgram kFadePerProgram(g_fade);
const dos::PerProgram kTargetPerProgram(g_target);
const dos::PerProgram kDonePerProgram(g_done);
const dos::PerProgram kPreviousPerProgram(g_previous);
const dos::PerProgram kRunningPerProgram(g_running);

void CallPrevious() {
  if (g_previous) g_previous();
}

void FlashTick() {
  bool done = true;
  for (std::uint8_t& c : g_fade) {
    // Done only on a tick that finds every component already at 60 or more: from 0 it climbs to 60
    // in 15 ticks, and the 16th sets 63 and reports done.
    if (c >= 60) {
      c = 63;
    } else {
      c = static_cast<std::uint8_t>(c + 4);
      done = false;
    }
  }
  g_done = done;
  WaitRetrace();
  WritePalette(g_fade);
  CallPrevious();
}

void FallTick() {
  bool done = true;
  // Two single steps make -2 a tick yet stop exactly at the target when it lies an odd distance
  // below.
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < 768; ++k)
      if (g_fade[k] > g_target[k]) {
        --g_fade[k];
        done = false;
      }
  g_done = done;
  WaitRetrace();
  WritePalette(g_fade);
  CallPrevious();
}

}  // namespace

void FlashToWhite() {
  ReadPalette(g_fade);
  g_previous = dos::HookTimerTick(FlashTick);
  g_running = true;
  g_done = false;
}

void FallFromWhite(const Palette& target) {
  g_target = target;
  g_fade.fill(63);
  g_previous = dos::HookTimerTick(FallTick);
  g_running = true;
  g_done = false;
}

bool FadeDone() { return g_done; }

void WaitForTimerFade() {
  while (!g_done) dos::Idle();
  StopTimerFade();
}

void StopTimerFade() {
  dos::UnhookTimerTick(g_previous);
  g_running = false;
}

bool TimerFadeRunning() { return g_running; }

}  // namespace graphics
