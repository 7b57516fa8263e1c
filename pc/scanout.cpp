#include "pc/scanout.h"

#include <algorithm>
#include <cstring>

#include "assets/font/font8x16.h"

namespace pc {
namespace {


// One stored row of the 256-colour modes into 320 pixels.
void GraphicsRow(const Vga& vga, std::uint16_t row_counter, std::uint8_t* out) {
  const VgaMemory& mem = vga.memory;
  const int shift = vga.crtc.AddressShift();
  const int per_address = vga.crtc.ClocksPerAddress();
  const int pan = vga.attribute.PelPanning256();
  if (shift == 2 && per_address == 1 && pan == 0 && mem.chained()) {
    // One run of linear memory, wrapping at 64 KB.
    const std::uint8_t* lin = mem.Linear();
    const int start = (row_counter << 2) & 0xFFFF;
    const int first = std::min(VgaMemory::kPlaneSize - start, 320);
    std::memcpy(out, lin + start, first);
    std::memcpy(out + first, lin, 320 - first);
    return;
  }
  for (int x = 0; x < 320; ++x) {
    const int dot = x + pan;
    const int clock = dot >> 2;
    const auto counter = static_cast<std::uint16_t>(row_counter + clock / per_address);
    const auto address = static_cast<std::uint16_t>(counter << shift);
    out[x] = mem.Fetch(dot & 3, address);
  }
}

// Mode 13h as the BIOS sets it (chained, doubleword addresses, two scan lines
// a row, 320 bytes a row, no panning): the picture is 64000 bytes of the
// linear ring from the start address on, in at most two runs.
bool PlainChainedView(const Vga& vga) {
  const Crtc& crtc = vga.crtc;
  return vga.memory.chained() && crtc.AddressShift() == 2 && crtc.ClocksPerAddress() == 1 &&
         vga.attribute.PelPanning256() == 0 && crtc.ScanLinesPerRow() == 2 && crtc.RowAdvance() == 320 / 4;
}

void GraphicsFrame(const Vga& vga, Frame* out) {
  out->width = 320;
  out->height = 200;
  const std::uint16_t start = vga.crtc.StartAddress();
  if (PlainChainedView(vga)) {
    const std::uint8_t* lin = vga.memory.Linear();
    const int from = (start << 2) & 0xFFFF;  // byte offset in the 64 KB ring
    const int first = std::min(VgaMemory::kPlaneSize - from, 64000);
    std::memcpy(out->pixels, lin + from, first);
    std::memcpy(out->pixels + first, lin, 64000 - first);
    return;
  }
  const int lines_per_row = vga.crtc.ScanLinesPerRow();
  const int advance = vga.crtc.RowAdvance();
  int row = 0, line = 0;  // character row and its scan line at the top of output row y
  int previous_row = -1;
  for (int y = 0; y < 200; ++y) {
    std::uint8_t* dst = out->pixels + y * 320;
    if (row == previous_row) {
      std::memcpy(dst, dst - 320, 320);
    } else {
      GraphicsRow(vga, static_cast<std::uint16_t>(start + row * advance), dst);
      previous_row = row;
    }
    for (line += 2; line >= lines_per_row; line -= lines_per_row) ++row;  // each output row is two scan lines
  }
}

// Each glyph row's 8 bits as 8 byte masks (0xFF where a pixel is set), so a
// cell row is two 32-bit selects instead of eight tests.
struct GlyphMasks {
  std::uint32_t half[256][2];
  GlyphMasks() {
    for (int bits = 0; bits < 256; ++bits)
      for (int h = 0; h < 2; ++h) {
        std::uint32_t m = 0;
        for (int x = 0; x < 4; ++x)
          if (bits & (0x80 >> (4 * h + x))) m |= 0xFFu << (8 * x);
        half[bits][h] = m;
      }
  }
};

// One cell's 8x16 pixels: glyph lines below `cell_lines` and a hidden
// (blinked-off) cell are background; cursor lines over it in the foreground.
void DrawCell(std::uint8_t ch, std::uint8_t fg, std::uint8_t bg, bool hidden, int cell_lines, int cursor_first,
              int cursor_last, std::uint8_t* at) {
  static const GlyphMasks masks;
  const std::uint32_t fg4 = 0x01010101u * fg;
  const std::uint32_t bg4 = 0x01010101u * bg;
  for (int line = 0; line < 16; ++line) {
    const std::uint8_t bits = (line < cell_lines && !hidden) ? kFont8x16[ch][line] : 0;
    const std::uint32_t px[2] = {(fg4 & masks.half[bits][0]) | (bg4 & ~masks.half[bits][0]),
                                 (fg4 & masks.half[bits][1]) | (bg4 & ~masks.half[bits][1])};
    std::memcpy(at + line * 640, px, 8);
  }
  for (int line = cursor_first; line <= cursor_last && line < 16; ++line) std::memset(at + line * 640, fg, 8);
}

// Draws only the cells whose look differs from what `out` already holds
// (all of them unless its pixels are a text frame drawn with the same shape).
void TextFrame(const Vga& vga, std::uint64_t frame_number, Frame* out) {
  out->width = 640;
  out->height = 400;
  const bool blink_on = ((frame_number / 16) & 1) == 0;
  const bool blink_attr = vga.attribute.BlinkEnabled();
  const int cell_lines = (vga.crtc.reg(0x09) & 0x1F) + 1;
  const std::uint8_t shape_start = vga.crtc.reg(0x0A);
  const int cursor_first = shape_start & 0x1F, cursor_last = vga.crtc.reg(0x0B) & 0x1F;
  const int cursor = (!(shape_start & 0x20) && blink_on) ? vga.crtc.CursorLocation() : -1;
  const std::uint32_t shape =
      static_cast<std::uint32_t>(cell_lines) | static_cast<std::uint32_t>(cursor_first) << 8 |
      static_cast<std::uint32_t>(cursor_last) << 16;
  const bool all = !out->text_drawn || out->text_shape != shape;
  out->text_drawn = true;
  out->text_shape = shape;
  for (int row = 0; row < TextScreen::kRows; ++row) {
    for (int col = 0; col < TextScreen::kColumns; ++col) {
      const int index = row * TextScreen::kColumns + col;
      const TextCell& cell = vga.text.at(col, row);
      const std::uint8_t fg = vga.attribute.reg(cell.attr & 0x0F);
      const std::uint8_t bg = vga.attribute.reg((cell.attr >> 4) & (blink_attr ? 0x07 : 0x0F));
      const bool hidden = blink_attr && (cell.attr & 0x80) && !blink_on;
      const bool has_cursor = index == cursor;
      const std::uint32_t look = cell.ch | static_cast<std::uint32_t>(fg) << 8 | static_cast<std::uint32_t>(bg) << 16 |
                                 (hidden ? 1u << 24 : 0) | (has_cursor ? 1u << 25 : 0);
      if (!all && out->text_looks[index] == look) continue;
      out->text_looks[index] = look;
      DrawCell(cell.ch, fg, bg, hidden, cell_lines, has_cursor ? cursor_first : 1, has_cursor ? cursor_last : 0,
               out->pixels + row * 16 * 640 + col * 8);
    }
  }
}

}  // namespace

void Scanout(const Vga& vga, std::uint64_t frame_number, Frame* out) {
  std::memcpy(out->palette, vga.dac.Components(), sizeof out->palette);
  out->border = vga.attribute.Border();
  if (vga.GraphicsMode()) {
    out->text_drawn = false;
    GraphicsFrame(vga, out);
  } else {
    TextFrame(vga, frame_number, out);
  }
  if (vga.sequencer.ScreenOff() || !vga.attribute.VideoEnabled()) {
    out->text_drawn = false;
    // No refresh: the monitor shows black, whatever the DAC holds.
    std::memset(out->pixels, 0, static_cast<std::size_t>(out->width) * out->height);
    std::memset(out->palette, 0, sizeof out->palette);
    out->border = 0;
  }
}

}  // namespace pc
