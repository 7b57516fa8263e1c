/*
 * Clears the cell grid to blanks and scrolls it up one whole row in place.
 */
#include "pc/text_screen.h"

#include <cstring>

namespace pc {

void TextScreen::Clear(std::uint8_t attr) {
  for (TextCell& c : cells_) c = {' ', attr};
}

void TextScreen::ScrollUp(std::uint8_t attr) {
  // Source and destination overlap, so memmove.
  std::memmove(cells_, cells_ + kColumns, sizeof(TextCell) * kColumns * (kRows - 1));
  for (int c = 0; c < kColumns; ++c) at(c, kRows - 1) = {' ', attr};
}

}  // namespace pc
