// The WUX picture readers. Each puts the file's palette into `palette` and
// its 64000 pixels onto the screen (video memory from offset 0, not the
// target frame); the hardware palette is not touched. On a missing or wrong
// file they write their line and end the program with exit code 1; a file
// that ends too early ends it with run-time error 100; a WUX04 stream that
// ends before 64000 pixels stops there and keeps what was decoded.
#pragma once

#include <string>

#include "graphics/types.h"

namespace graphics {

// Any variant: picks the reader by the file's magic.
void ReadPicture(Palette& palette, const std::string& name);
void ReadWux01(Palette& palette, const std::string& name);
void ReadWux03(Palette& palette, const std::string& name);
void ReadWux04(Palette& palette, const std::string& name);

}  // namespace graphics
