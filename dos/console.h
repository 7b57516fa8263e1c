// The text console of the run-time library's CRT unit: writes go straight
// into the text buffer with the current attribute, the hardware cursor
// follows, and every line is also copied to standard output. Called by
// programs in text mode (boot screen, messages); positions are 1-based
// columns 1..80 and rows 1..25. Each character written charges two video
// bytes and a pixel call's worth of the unit's own work.
#pragma once

#include <cstdint>
#include <string>

namespace dos {

void ClrScr();
void TextColor(std::uint8_t colour);      // 0..15, +128 blinks
void TextBackground(std::uint8_t colour); // 0..7
void GotoXY(int x, int y);                // 1-based; ignored when off the screen
int WhereX();
int WhereY();
void Write(const std::string& text);
void WriteLn(const std::string& text = {});
void SetCtrlBreakCheck(bool on);
std::uint8_t TextAttr();

}  // namespace dos
