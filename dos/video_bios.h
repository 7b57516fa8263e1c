// The video BIOS services the show calls (interrupt 10h), acting on the
// adapter's registers and memory as the real BIOS does.
#pragma once

#include <cstdint>

#include "pc/vga.h"

namespace platform {

// AH=00h: registers reset to the mode's values, memory cleared, default
// palette loaded, cursor home.
void SetVideoMode(Vga& vga, VideoMode mode);

struct CursorShape {
  std::uint8_t start;  // CH: first scan line, bit 5 hides the cursor
  std::uint8_t end;    // CL: last scan line
};
void SetCursorShape(Vga& vga, CursorShape shape);  // AH=01h
CursorShape ReadCursorShape(const Vga& vga);       // AH=03h
void SetCursorPosition(Vga& vga, int col, int row);  // AH=02h, page 0

// AH=0Eh: one character at the cursor, which moves on. In graphics mode the
// glyph's set pixels take `colour` and the rest of its cell colour 0.
void TeletypeOutput(Vga& vga, std::uint8_t ch, std::uint8_t colour);

void SetOverscanColour(Vga& vga, std::uint8_t colour);  // AX=1001h
void SelectTallRomFont(Vga& vga);                       // AX=1124h, BL=0Ch
void SetDisplayRefresh(Vga& vga, bool on);              // AH=12h, BL=36h

// The 16 colours of the text attribute, resolved through the default
// attribute palette to 6-bit RGB (entry i: components 3i..3i+2).
extern const std::uint8_t kTextColours[48];

}  // namespace platform
