/*
 * Models the video BIOS on the emulated VGA. A mode set resets every register unit from its text
 * or graphics table, switches memory addressing, clears memory and text, loads a default palette
 * and homes the cursor; teletype output draws characters at a cursor kept in vga.bios. Each
 * service comes twice: one form acts on a given adapter, and the one programs call charges the
 * interrupt's cost and forwards to the running machine's adapter.
 */
#include "dos/video_bios.h"

#include <cmath>

#include "assets/font/font8x16.h"
#include "dos/clock.h"
#include "dos/video_bios_adapter.h"
#include "pc/machine.h"

namespace dos {
namespace {

// Register values of the two modes, per unit.
constexpr std::uint8_t kCrtcText[pc::Crtc::kRegisters] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                                          0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                          0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::uint8_t kCrtcGraphics[pc::Crtc::kRegisters] = {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                                              0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                              0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::uint8_t kSequencerText[pc::Sequencer::kRegisters] = {0x03, 0x00, 0x03, 0x00, 0x02};
constexpr std::uint8_t kSequencerGraphics[pc::Sequencer::kRegisters] = {0x03, 0x01, 0x0F, 0x00, 0x0E};
constexpr std::uint8_t kGraphicsText[pc::GraphicsController::kRegisters] = {0, 0, 0, 0, 0, 0x10, 0x0E, 0x0F, 0xFF};
constexpr std::uint8_t kGraphicsGraphics[pc::GraphicsController::kRegisters] = {0, 0, 0, 0, 0, 0x40, 0x05, 0x0F, 0xFF};
constexpr std::uint8_t kAttributeText[pc::AttributeController::kRegisters] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14,
                                                                              0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
                                                                              0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00};
constexpr std::uint8_t kAttributeGraphics[pc::AttributeController::kRegisters] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
    0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00};

// Entry i of the 64-colour text palette: bits 5,4,3 add 21 to red, green,
// blue; bits 2,1,0 add 42.
std::uint8_t EgaComponent(int i, int c) {
  // Example: i = 0x14 has bits 4 and 2 set, giving red 42, green 21, blue 0.
  return static_cast<std::uint8_t>(((i >> (5 - c)) & 1) * 21 + ((i >> (2 - c)) & 1) * 42);
}

void LoadTextPalette(pc::Dac& dac) {
  std::uint8_t pal[768] = {};
  for (int i = 0; i < 64; ++i)
    for (int c = 0; c < 3; ++c) pal[i * 3 + c] = EgaComponent(i, c);
  // Only the first 64 entries are filled; the other 192 stay black, since all 256 are loaded.
  dac.Load(pal, 0, 256);
}

// Graphics mode: the 16 text colours, a grey ramp, then a hue wheel at
// three levels of saturation; programs load their own palettes over it.
void LoadGraphicsPalette(pc::Dac& dac) {
  std::uint8_t pal[768] = {};
  for (int i = 0; i < 48; ++i) pal[i] = kTextColours[i];
  // Entries 16..31 are greys from 0 up to 63 in steps of 63/15.
  for (int i = 0; i < 16; ++i) pal[48 + i * 3] = pal[49 + i * 3] = pal[50 + i * 3] = static_cast<std::uint8_t>(i * 63 / 15);
  // Entries 32..247 are nine rows of 24 hues; row k/24 lowers saturation from 1.0 to 0.2, and
  // entries 248..255 stay black.
  for (int i = 32; i < 248; ++i) {
    int k = i - 32;
    double hue = (k % 24) / 24.0 * 6.0;
    double sat = 1.0 - (k / 24) * 0.1;
    for (int c = 0; c < 3; ++c) {
      double h = std::fmod(hue + 6.0 - c * 2.0, 6.0);
      // Each channel reads the same hue curve shifted by two: hue 0 at full saturation gives red
      // 63, green 0, blue 0, and lower saturation lifts all three toward 63.
      double v = h < 1 ? 1 : h < 2 ? 2 - h : h < 4 ? 0 : h < 5 ? h - 4 : 1;
      pal[i * 3 + c] = static_cast<std::uint8_t>(63 * (1.0 - sat * (1.0 - v)));
    }
  }
  dac.Load(pal, 0, 256);
}

void ClearGraphicsCell(pc::Vga& vga, int x0, int y0, int h, const std::uint8_t* rows, std::uint8_t colour) {
  std::uint8_t* mem = vga.memory.Linear();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 8; ++x) {
      int px = x0 + x, py = y0 + y;
      if (px >= 320 || py >= 200) continue;
      // Set bits become colour and clear bits 0, so the whole 8-pixel-wide cell is overwritten;
      // bit 0x80 is the leftmost pixel, and pixels beyond 320x200 are dropped.
      mem[py * 320 + px] = (rows[y] & (0x80 >> x)) ? colour : 0;
    }
}

}  // namespace

const std::uint8_t kTextColours[48] = {
    0, 0, 0,    0, 0, 42,   0, 42, 0,   0, 42, 42,  42, 0, 0,   42, 0, 42,
    42, 21, 0,  42, 42, 42, 21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63,
    63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63};

void SetVideoMode(pc::Vga& vga, VideoMode mode) {
  const bool text = mode == VideoMode::kText80x25;
  vga.crtc.Reset(text ? kCrtcText : kCrtcGraphics);
  vga.sequencer.Reset(text ? kSequencerText : kSequencerGraphics);
  vga.graphics.Reset(text ? kGraphicsText : kGraphicsGraphics);
  vga.attribute.Reset(text ? kAttributeText : kAttributeGraphics);
  // The sequencer is reset first, so Chain4 reports the new mode's addressing when memory is
  // switched.
  vga.memory.SetChained(vga.sequencer.Chain4());
  vga.memory.Clear();
  vga.text.Clear(0x07);
  if (text)
    LoadTextPalette(vga.dac);
  else
    LoadGraphicsPalette(vga.dac);
  // The mode is stored before SetCursorPosition, which moves the CRTC cursor only in text mode;
  // the font height goes back to 8 with every mode set.
  vga.bios.mode = mode;
  vga.bios.graphics_font_height = 8;
  SetCursorPosition(vga, 0, 0);
}

void SetCursorShape(pc::Vga& vga, CursorShape shape) {
  vga.crtc.set_reg(0x0A, shape.start);
  vga.crtc.set_reg(0x0B, shape.end);
}

CursorShape ReadCursorShape(const pc::Vga& vga) { return {vga.crtc.reg(0x0A), vga.crtc.reg(0x0B)}; }

void SetCursorPosition(pc::Vga& vga, int col, int row) {
  vga.bios.cursor_col = static_cast<std::uint8_t>(col);
  vga.bios.cursor_row = static_cast<std::uint8_t>(row);
  // In graphics mode the position lives only in the BIOS fields; text mode also moves the CRTC
  // cursor to the cell's linear index.
  if (vga.bios.mode == VideoMode::kText80x25)
    vga.crtc.SetCursorLocation(static_cast<std::uint16_t>(row * pc::TextScreen::kColumns + col));
}

void TeletypeOutput(pc::Vga& vga, std::uint8_t ch, std::uint8_t colour) {
  const bool text = vga.bios.mode == VideoMode::kText80x25;
  // Graphics text is 40 cells of 8 pixels across 320, with 200 / font height rows: 25 for the
  // 8-high font, 12 for the 16-high one.
  const int columns = text ? pc::TextScreen::kColumns : 40;
  const int rows = text ? pc::TextScreen::kRows : 200 / vga.bios.graphics_font_height;
  int col = vga.bios.cursor_col, row = vga.bios.cursor_row;
  if (ch == '\r') {
    col = 0;
  } else if (ch == '\n') {
    ++row;
  } else if (ch == '\b') {
    if (col > 0) --col;
  } else if (ch == 7) {
    // the bell is the speaker's business
  } else {
    if (text) {
      // Only the character byte is written; the cell keeps its attribute.
      vga.text.at(col, row).ch = ch;
    } else {
      const int h = vga.bios.graphics_font_height;
      std::uint8_t rows8[16];
      for (int y = 0; y < h; ++y)
        rows8[y] = h == 16 ? kFont8x16[ch][y]
                           : static_cast<std::uint8_t>(kFont8x16[ch][2 * y] | kFont8x16[ch][2 * y + 1]);
      if (vga.memory.chained()) ClearGraphicsCell(vga, col * 8, row * h, h, rows8, colour);
    }
    if (++col >= columns) {
      col = 0;
      ++row;
    }
  }
  // Past the last row the cursor stays on it; only text mode scrolls, so in graphics the next
  // characters overwrite the bottom row.
  if (row >= rows) {
    row = rows - 1;
    if (text) vga.text.ScrollUp(0x07);
  }
  SetCursorPosition(vga, col, row);
}

void SetOverscanColour(pc::Vga& vga, std::uint8_t colour) { vga.attribute.set_reg(0x11, colour); }

void SelectTallRomFont(pc::Vga& vga) { vga.bios.graphics_font_height = 16; }

void SetDisplayRefresh(pc::Vga& vga, bool on) {
  std::uint8_t r = vga.sequencer.reg(0x01);
  // Refresh on clears bit 0x20, off sets it; the register's other bits are kept.
  vga.sequencer.set_reg(0x01, on ? (r & ~0x20) : (r | 0x20));
}

// The services a program calls: the interrupt's cost, then the work on the
// running machine's adapter.

void SetVideoMode(VideoMode mode) {
  Charge(Work::kBiosCall);
  SetVideoMode(pc::Pc().vga(), mode);
}

VideoMode CurrentVideoMode() { return pc::Pc().vga().bios.mode; }

void SetCursorShape(CursorShape shape) {
  Charge(Work::kBiosCall);
  SetCursorShape(pc::Pc().vga(), shape);
}

CursorShape ReadCursorShape() {
  Charge(Work::kBiosCall);
  return ReadCursorShape(pc::Pc().vga());
}

void SetCursorPosition(int col, int row) {
  Charge(Work::kBiosCall);
  SetCursorPosition(pc::Pc().vga(), col, row);
}

void TeletypeOutput(std::uint8_t ch, std::uint8_t colour) {
  Charge(Work::kBiosCall);
  // The cell cost is charged in either mode and for any character, even a control code that draws
  // nothing.
  Charge(Work::kVideoByte, 128);  // one 8x16 cell
  TeletypeOutput(pc::Pc().vga(), ch, colour);
}

void SetOverscanColour(std::uint8_t colour) {
  Charge(Work::kBiosCall);
  SetOverscanColour(pc::Pc().vga(), colour);
}

void SelectTallRomFont() {
  Charge(Work::kBiosCall);
  SelectTallRomFont(pc::Pc().vga());
}

void SetDisplayRefresh(bool on) {
  Charge(Work::kBiosCall);
  SetDisplayRefresh(pc::Pc().vga(), on);
}

}  // namespace dos
