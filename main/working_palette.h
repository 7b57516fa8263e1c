// The main program's shared palette: title cards fade it, scenes fill it and
// hand it to FallFromWhite, and it carries over from one step to the next.
#pragma once

#include "graphics/types.h"

namespace kambrel {

graphics::Palette& WorkingPalette();

}  // namespace kambrel
