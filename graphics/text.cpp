/*
 * Places the BIOS cursor once, then hands the text over one character at a time.
 */
#include "graphics/text.h"

#include "dos/video_bios.h"

namespace graphics {

void SelectTallFont() { dos::SelectTallRomFont(); }

void WriteAt(std::uint8_t column, std::uint8_t row, std::uint8_t colour, const std::string& text) {
  dos::SetCursorPosition(column, row);
  // At most the first 255 characters are written.
  for (char c : text.substr(0, 255)) dos::TeletypeOutput(static_cast<std::uint8_t>(c), colour);
}

}  // namespace graphics
