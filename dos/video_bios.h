// The video BIOS services the show calls (interrupt 10h), acting on the
// adapter's registers and memory as the real BIOS does. Called by the
// graphics library and programs; each call charges its own time (one BIOS
// call, plus the video memory a glyph draws).
// Columns and rows are 0-based character cells.
#pragma once

#include <cstdint>

namespace dos {

// The BIOS mode numbers.
enum class VideoMode : std::uint8_t { kText80x25 = 0x03, kGraphics320x200 = 0x13 };

// AH=00h: registers reset to the mode's values, memory cleared, default
// palette loaded, cursor home.
void SetVideoMode(VideoMode mode);
// The mode now set, as the BIOS data area holds it (a memory read, no call).
VideoMode CurrentVideoMode();

struct CursorShape {
  std::uint8_t start;  // CH: first scan line, bit 5 hides the cursor
  std::uint8_t end;    // CL: last scan line
};
void SetCursorShape(CursorShape shape);     // AH=01h
CursorShape ReadCursorShape();              // AH=03h
void SetCursorPosition(int col, int row);   // AH=02h, page 0
// AH=0Eh: one character at the cursor, which moves on. In graphics mode the
// glyph's set pixels take `colour` and the rest of its cell colour 0.
void TeletypeOutput(std::uint8_t ch, std::uint8_t colour);
void SetOverscanColour(std::uint8_t colour);  // AX=1001h, 0..255
void SelectTallRomFont();                     // AX=1124h, BL=0Ch
void SetDisplayRefresh(bool on);              // AH=12h, BL=36h

// The 16 colours of the text attribute, resolved through the default
// attribute palette to 6-bit RGB (entry i: components 3i..3i+2).
extern const std::uint8_t kTextColours[48];

}  // namespace dos
