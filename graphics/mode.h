// Starting and ending the 320x200 256-colour mode, and the display controls.
// Called by every graphics program; the BIOS calls under them charge their
// own time, the retrace wait lets virtual time run to the next retrace.
#pragma once

#include <cstdint>

#include "graphics/types.h"

namespace graphics {

// Starts the mode with the screen cleared to colour 0. Ends the program with
// exit code 1 when the driver cannot be installed, 2 when it cannot be registered.
void OpenGraphics();
// Back to the text mode that was active before OpenGraphics.
void CloseGraph();

// Returns at the start of the next vertical retrace, even if one is under way.
void WaitRetrace();
void SetBorder(std::uint8_t colour);
void ScreenOff();
void ScreenOn();

// The visible frame: video memory from offset 0.
FrameBuffer& Screen();

}  // namespace graphics
