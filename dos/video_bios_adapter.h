// The video BIOS's work on an adapter, without the interrupt's cost: for the
// dos/ services that act on the current machine's adapter (video_bios.cpp,
// console.cpp) and for powering on a machine that runs no program yet
// (ProgramMain, test fixtures, benchmarks). Programs call dos/video_bios.h.
#pragma once

#include <cstdint>

#include "dos/video_bios.h"
#include "pc/vga.h"

namespace dos {

// Registers reset to the mode's values, memory cleared, default palette
// loaded, cursor home.
void SetVideoMode(pc::Vga& vga, VideoMode mode);
void SetCursorShape(pc::Vga& vga, CursorShape shape);
CursorShape ReadCursorShape(const pc::Vga& vga);
void SetCursorPosition(pc::Vga& vga, int col, int row);  // 0-based, page 0
void TeletypeOutput(pc::Vga& vga, std::uint8_t ch, std::uint8_t colour);
void SetOverscanColour(pc::Vga& vga, std::uint8_t colour);
void SelectTallRomFont(pc::Vga& vga);
void SetDisplayRefresh(pc::Vga& vga, bool on);

}  // namespace dos
