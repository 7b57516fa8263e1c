// Hides the text-mode cursor so it does not blink between two graphics programs.
#pragma once

namespace kambrel {

// Reads the cursor shape through the video BIOS, sets the hide bit of its
// start scan line and writes it back. Does not move the cursor.
void HideCursor();

}  // namespace kambrel
