// The outside programs of the running order, written for this show: the
// resident module player and two short openers.
#pragma once

namespace standins {

// PLAY.EXE: " NAME.MOD" starts the module and returns while it plays on;
// an empty tail stops the music.
int RunPlay();
// ROCKET.EXE: a rocket launch over a star field, about 12 s.
int RunRocket();
// INTRO.EXE: the group's name over copper bars, about 12 s.
int RunIntro();

}  // namespace standins
