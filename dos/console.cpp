/*
 * Keeps the CRT unit's attribute, break-check flag and pending output line as globals, each
 * wrapped in a PerProgram object. Write charges the video work first. It then places each
 * character through PutChar, which handles control characters, wraps and scrolls, and moves the
 * cursor. Finally it mirrors the text to standard output one whole line at a time.
 * FlushConsoleCopy ends a partial line so that it is not left behind other output.
 */
#include "dos/console.h"

#include <cstdio>

#include "dos/clock.h"
#include "dos/session.h"
#include "dos/video_bios_adapter.h"
#include "pc/machine.h"
#include "dos/program_state.h"

namespace dos {
namespace {

// The CRT unit's own variables: they belong to the program, not the machine.
std::uint8_t g_attr = 0x07;
bool g_break_check = true;
std::string g_console_line;  // copied to standard output when it ends

// Text builds up until a newline, so stdout only ever gets whole lines; carriage returns are
// dropped, which turns WriteLn's "\r\n" into a single "\n".
void CopyToStdout(const std::string& text) {
  for (char c : text) {
    if (c == '\n') {
      g_console_line += '\n';
      std::fwrite(g_console_line.data(), 1, g_console_line.size(), stdout);
      std::fflush(stdout);
      g_console_line.clear();
    } else if (c != '\r') {
      g_console_line += c;
    }
  }
}
const PerProgram kAttrPerProgram(g_attr);
const PerProgram kBreakCheckPerProgram(g_break_check);

// Works from the BIOS cursor: CR goes to column 0, LF moves down a row without changing the
// column, backspace stops at column 0, and bell (7) writes nothing; any other byte is stored with
// g_attr and wraps after the last column.
void PutChar(pc::Vga& vga, char c) {
  int col = vga.bios.cursor_col, row = vga.bios.cursor_row;
  switch (c) {
    case '\r': col = 0; break;
    case '\n': ++row; break;
    case '\b': if (col > 0) --col; break;
    case 7: break;
    default:
      vga.text.at(col, row) = {static_cast<std::uint8_t>(c), g_attr};
      if (++col == pc::TextScreen::kColumns) {
        col = 0;
        ++row;
      }
  }
  // Reaching row kRows, by a wrap or a line feed, scrolls the screen up one line, blanks it with
  // the current attribute and keeps the cursor on the last row.
  if (row == pc::TextScreen::kRows) {
    vga.text.ScrollUp(g_attr);
    row = pc::TextScreen::kRows - 1;
  }
  SetCursorPosition(vga, col, row);
}

}  // namespace

void ClrScr() {
  pc::Machine& pc = pc::Pc();
  Charge(Work::kVideoByte, pc::TextScreen::kColumns * pc::TextScreen::kRows * 2);
  pc.vga().text.Clear(g_attr);
  SetCursorPosition(pc.vga(), 0, 0);
}

// Example: with g_attr 0x07, colour 20 (0x14) gives 0x00 | 0x04 | 0x80 = 0x84, so foreground 4 and
// blinking; the background bits 4..6 are kept.
void TextColor(std::uint8_t colour) {
  // Colours above 15 blink: the CRT unit folds them into bit 7.
  g_attr = static_cast<std::uint8_t>((g_attr & 0x70) | (colour & 0x8F) | (colour & 0x10 ? 0x80 : 0));
}

void TextBackground(std::uint8_t colour) {
  // Keeps the foreground and blink bits; a colour above 7 loses its bit 3.
  g_attr = static_cast<std::uint8_t>((g_attr & 0x8F) | ((colour & 0x07) << 4));
}

void GotoXY(int x, int y) {
  if (x < 1 || y < 1 || x > pc::TextScreen::kColumns || y > pc::TextScreen::kRows) return;
  SetCursorPosition(pc::Pc().vga(), x - 1, y - 1);
}

int WhereX() { return pc::Pc().vga().bios.cursor_col + 1; }
int WhereY() { return pc::Pc().vga().bios.cursor_row + 1; }

void Write(const std::string& text) {
  const auto n = static_cast<std::int64_t>(text.size());
  // Control characters are charged as well: two video bytes (character and attribute) and one
  // pixel call for every byte of text.
  Charge(Work::kVideoByte, 2 * n);
  Charge(Work::kPixelCall, n);
  for (char c : text) PutChar(pc::Pc().vga(), c);
  CopyToStdout(text);
}

void WriteLn(const std::string& text) { Write(text + "\r\n"); }
void SetCtrlBreakCheck(bool on) { g_break_check = on; }
std::uint8_t TextAttr() { return g_attr; }

void FlushConsoleCopy() {
  if (!g_console_line.empty()) CopyToStdout("\n");
}

}  // namespace dos
