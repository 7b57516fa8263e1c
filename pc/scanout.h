// Scanout: the picture the monitor shows at one vertical retrace, built from
// video memory and the registers only. Called by the machine at the start
// of every retrace (70.086 Hz) and by tests; frames are 320x200 palette
// indices in graphics mode, 640x400 in text mode.
#pragma once

#include <cstdint>

#include "pc/vga.h"

namespace pc {

struct Frame {
  static constexpr int kMaxPixels = 640 * 400;

  std::uint16_t width;   // 320 (graphics) or 640 (text)
  std::uint16_t height;  // 200 or 400
  std::uint8_t border;   // DAC entry of the overscan
  std::uint8_t palette[768];  // the DAC as it was, 0..63 per component
  std::uint8_t pixels[kMaxPixels];  // DAC entries, row-major

  // Written by Scanout alone: how the text cells in `pixels` were drawn, so
  // the next text frame into the same Frame (a ring slot) redraws only the
  // cells that look different.
  bool text_drawn = false;            // pixels hold a text frame as below
  std::uint32_t text_shape = 0;       // cell lines and cursor lines drawn with
  std::uint32_t text_looks[80 * 25];  // a cell each: character, colours, hidden, cursor
};

// `frame_number` counts retraces from the start of the show; text blink and
// the cursor follow it (each toggles every 16 frames).
void Scanout(const Vga& vga, std::uint64_t frame_number, Frame* out);

}  // namespace pc
