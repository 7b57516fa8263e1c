// The video BIOS's work on an adapter, without the interrupt's cost: for the
// dos/ services that act on the current machine's adapter (video_bios.cpp,
// console.cpp) and for powering on a machine that runs no program yet
// (ProgramMain, test fixtures, benchmarks). Programs call dos/video_bios.h.
#pragma once

#include <cstdint>

#include "dos/video_bios.h"
#include "pc/vga.h"

namespace platform {

// Registers reset to the mode's values, memory cleared, default palette
// loaded, cursor home.
void SetVideoMode(Vga& vga, VideoMode mode);
void SetCursorShape(Vga& vga, CursorShape shape);
CursorShape ReadCursorShape(const Vga& vga);
void SetCursorPosition(Vga& vga, int col, int row);  // 0-based, page 0
void TeletypeOutput(Vga& vga, std::uint8_t ch, std::uint8_t colour);
void SetOverscanColour(Vga& vga, std::uint8_t colour);
void SelectTallRomFont(Vga& vga);
void SetDisplayRefresh(Vga& vga, bool on);

}  // namespace platform
