// The scroller's letters, drawn on a 7x7 grid: 'X' set, '.' clear, top row
// first. Codes 32..96, one glyph each.
#pragma once

namespace end_scroller {

constexpr int kGlyphCount = 65;  // codes 32..96
constexpr int kGridSize = 7;

extern const char* const kGlyphGrids[kGlyphCount][kGridSize];

}  // namespace end_scroller
