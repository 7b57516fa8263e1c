#include "graphics/text.h"

#include "pc/machine.h"
#include "dos/video_bios.h"

namespace graphics {

void SelectTallFont() {
  platform::Machine& pc = platform::Pc();
  pc.Advance(pc.cost().bios_call);
  platform::SelectTallRomFont(pc.vga());
}

void WriteAt(std::uint8_t column, std::uint8_t row, std::uint8_t colour, const std::string& text) {
  platform::Machine& pc = platform::Pc();
  pc.Advance(pc.cost().bios_call);
  platform::SetCursorPosition(pc.vga(), column, row);
  for (char c : text.substr(0, 255)) {
    // teletype: BIOS entry plus 128 pixel writes of the cell
    pc.Advance(pc.cost().bios_call + pc.cost().video_byte * 128);
    platform::TeletypeOutput(pc.vga(), static_cast<std::uint8_t>(c), colour);
  }
}

}  // namespace graphics
