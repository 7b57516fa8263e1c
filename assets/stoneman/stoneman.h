// STONEMAN.WUX: the background of the two ball programs that fly over a
// picture. Dusk over a stony upland with two stacked-stone figures.
// Entries 64..76 of its palette belong to the balls (the programs ramp them),
// so no pixel uses them and the file leaves them black.
#pragma once

#include "assets/common/wux_writer.h"

namespace stoneman {

constexpr int kBallFirst = 64;  // first palette entry the balls own
constexpr int kBallLast = 76;   // last one

wux::Picture Stoneman();

}  // namespace stoneman
