// The text console of the run-time library's CRT unit: writes go straight
// into the text buffer with the current attribute, the hardware cursor
// follows, and every line is also copied to standard output.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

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

}  // namespace platform
