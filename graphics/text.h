// Text in graphics mode through the video BIOS. Called by title cards and
// programs that label the screen; columns and rows are character cells, each
// glyph one BIOS teletype call.
#pragma once

#include <cstdint>
#include <string>

namespace graphics {

// Graphics-mode text uses the 8x16 character set: cell (k, r) is pixel (8k, 16r).
void SelectTallFont();
// Each glyph's set pixels in `colour`, the rest of its cell in colour 0.
void WriteAt(std::uint8_t column, std::uint8_t row, std::uint8_t colour, const std::string& text);

}  // namespace graphics
