// Title cards: one WUX picture shown between two parts of the show, faded in
// from black, held, then faded out to black or flashed to white.
#pragma once

#include <string>

// The caller has started the graphics mode and set the palette black, or
// (white-in) left the screen white. Returns with the picture still on the
// screen and the working palette holding what the fade-in left on the DAC.
void ShowTitleCard(const std::string& name, bool white_in, bool white_out);
