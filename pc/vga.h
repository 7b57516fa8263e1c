// The VGA adapter: video memory, the register units and the BIOS data the
// video BIOS keeps about it. Port dispatch lives here; input status (3DAh)
// needs the clock and is answered by the machine.
#pragma once

#include <cstdint>

#include "pc/attribute_controller.h"
#include "pc/crtc.h"
#include "pc/dac.h"
#include "pc/graphics_controller.h"
#include "pc/sequencer.h"
#include "pc/text_screen.h"
#include "pc/vga_memory.h"

namespace dos {
// The BIOS mode number; its values are named by the video BIOS (dos/video_bios.h).
enum class VideoMode : std::uint8_t;
}  // namespace dos

namespace pc {

// What the video BIOS remembers between calls (its data area).
struct VideoBiosData {
  dos::VideoMode mode = dos::VideoMode{0x03};  // 80x25 text
  std::uint8_t cursor_col = 0;
  std::uint8_t cursor_row = 0;
  std::uint8_t graphics_font_height = 8;  // 8 or 16 after the tall-font call
};

class Vga {
 public:
  VgaMemory memory;
  Crtc crtc;
  Sequencer sequencer;
  GraphicsController graphics;
  AttributeController attribute;
  Dac dac;
  TextScreen text;
  VideoBiosData bios;

  void Out(std::uint16_t port, std::uint8_t value);
  // `retrace` is the state of the vertical retrace at the moment of the read.
  std::uint8_t In(std::uint16_t port, bool retrace);
  // Input status: its value follows the clock alone and reading it again
  // changes nothing more, so repeated reads between two events read the same.
  static bool ReadDependsOnlyOnTime(std::uint16_t port) { return port == 0x3DA; }

  bool GraphicsMode() const { return graphics.GraphicsMode(); }
};

}  // namespace pc
