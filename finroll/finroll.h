// FINROLL: the closing text scrolled up by the display start address, one
// new pixel row written just below the visible area per step.
#pragma once

#include <cstdint>
#include <string_view>

#include "graphics/types.h"
#include "dos/heap.h"

int RunFinroll();

namespace finroll {

constexpr int kGlyphs = 65;      // codes 32..96
constexpr int kGlyphSize = 16;   // pixels a side
constexpr int kLineRows = 20;    // 16 rows of letters and 4 of spacing
constexpr int kMaxChars = 20;    // characters a line holds

struct Font {
  std::uint8_t glyph[kGlyphs][kGlyphSize][kGlyphSize];  // [g][row][column], g = code - 32
};
struct LineBuffer {
  std::uint8_t row[kLineRows][graphics::kScreenWidth];
};

// The scene "EndScroller": owns the font and the line buffer (taken from the
// heap in that order when constructed, given back the other way round) and
// the scroll position. It is announced once it holds them.
class EndScroller {
 public:
  static constexpr bool kAnnouncedOnceBuilt = true;

  EndScroller();
  // From the open graphics mode: font, every line of the closing text, the
  // hold and the fade to black.
  void Run();

  // Cuts the glyphs out of SKYCHAR.WUX (read onto the screen), then clears it.
  void LoadFont();
  // Draws up to 20 characters centred into the line buffer.
  void RenderLine(std::string_view text);
  // Moves the line buffer onto the screen, one row per step.
  void ScrollInLine(std::uint32_t pause_ms);

  Font& font() { return *font_; }
  LineBuffer& line() { return *line_; }
  const graphics::Palette& palette() const { return palette_; }
  std::uint16_t write_offset() const { return write_; }
  std::uint16_t start_address() const { return start_; }

 private:
  dos::HeapBlock<Font> font_;
  dos::HeapBlock<LineBuffer> line_;
  graphics::Palette palette_{};  // the font picture's, and the scroller's
  std::uint16_t write_ = 64000;  // video offset of the next row, wraps at 64 KB
  std::uint16_t start_ = 0;      // CRTC start address, 4 bytes a unit
};

}  // namespace finroll
