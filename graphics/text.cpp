#include "graphics/text.h"

#include "dos/video_bios.h"

namespace graphics {

void SelectTallFont() { platform::SelectTallRomFont(); }

void WriteAt(std::uint8_t column, std::uint8_t row, std::uint8_t colour, const std::string& text) {
  platform::SetCursorPosition(column, row);
  for (char c : text.substr(0, 255)) platform::TeletypeOutput(static_cast<std::uint8_t>(c), colour);
}

}  // namespace graphics
