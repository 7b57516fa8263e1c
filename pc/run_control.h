// The window host's hold on the running program: pause, frame step and
// fast-forward, kept in the shared HostLink. The host sets them from any of
// its threads; the machine's real-time pacing (Machine::HoldToWallClock)
// honours them at each retrace. A paused program blocks on a futex in the
// shared segment: it costs nothing, and a step, a resume or a quit wakes it
// at once, in whichever process of the show it runs.
#pragma once

#include "pc/host_link.h"

namespace pc {

// Host side.
void SetPaused(HostLink& link, bool paused);  // a resume drops steps not yet taken
void StepOneFrame(HostLink& link);            // while paused: one more frame is shown
void SetUnpaced(HostLink& link, bool unpaced);
void WakeHeld(HostLink& link);                // after a quit request

// Machine side, at a retrace: returns at once unless paused; else blocks
// until a frame step (taken here), a resume or a quit request. Returns
// whether it was paused, so virtual time stood still.
bool HoldWhilePaused(HostLink& link);

}  // namespace pc
