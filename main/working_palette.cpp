#include "main/working_palette.h"

graphics::Palette& WorkingPalette() {
  static graphics::Palette palette{};
  return palette;
}
