/*
 * Scrolls the closing text up the screen by moving the CRT display start instead of copying the
 * picture. Run cuts a 16x16 font out of a picture, then for each text line draws centred glyphs
 * into a 20-row line buffer and feeds that buffer into video memory one row at a time, just below
 * the visible 64000 bytes. write_ and start_ advance by one row together through the 64 KB ring,
 * so the next write always sits just past the view.
 */
#include "finroll/finroll.h"

#include "assets/end_scroller/closing_text.h"
#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/picture.h"
#include "graphics/pixels.h"
#include "dos/clock.h"
#include "dos/ports.h"
#include "dos/program.h"

namespace finroll {
namespace {

constexpr std::uint32_t kRowPause = 26;     // ms before each row's retrace
constexpr std::uint32_t kFinalHold = 1500;  // ms the last screen stands
constexpr std::uint8_t kFadePause = 10;     // ms after each fade step

// Index 0Ch takes the high byte and 0Dh the low; the screen then shows the ring from byte 4*start.
void SetDisplayStart(std::uint16_t start) {
  dos::Out(0x3D4, 0x0C);
  dos::Out(0x3D5, static_cast<std::uint8_t>(start >> 8));
  dos::Out(0x3D4, 0x0D);
  dos::Out(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
}

}  // namespace

EndScroller::EndScroller() = default;

void EndScroller::LoadFont() {
  graphics::ReadWux04(palette_, "SKYCHAR.WUX");
  // The picture holds 20 glyphs per 16-pixel band: glyph 23 comes from columns 48..63 of rows
  // 16..31.
  for (int g = 0; g < kGlyphs; ++g)
    for (int r = 0; r < kGlyphSize; ++r)
      for (int k = 0; k < kGlyphSize; ++k)
        font_->glyph[g][r][k] = graphics::GetPixel(static_cast<std::uint16_t>(16 * (g % 20) + k),
                                                   static_cast<std::uint16_t>(16 * (g / 20) + r));
  graphics::ClearDevice();
}

void EndScroller::RenderLine(std::string_view text) {
  const std::size_t n = text.size() < kMaxChars ? text.size() : kMaxChars;
  graphics::Fill32(line_->row, sizeof(LineBuffer) / 4, 0);
  // Centring: 5 characters give x = (320 - 80) / 2 = 120, and 20 fill the row from x = 0.
  int x = (graphics::kScreenWidth - kGlyphSize * static_cast<int>(n)) / 2;
  for (std::size_t i = 0; i < n; ++i, x += kGlyphSize) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code < 32 || code >= 32 + kGlyphs) continue;  // not in the font: a blank cell
    const auto& glyph = font_->glyph[code - 32];
    for (int r = 0; r < kGlyphSize; ++r)
      for (int k = 0; k < kGlyphSize; ++k) line_->row[r][x + k] = glyph[r][k];
    dos::Charge(dos::Work::kMemoryByte, kGlyphSize * kGlyphSize);
  }
}

void EndScroller::ScrollInLine(std::uint32_t pause_ms) {
  std::uint8_t* vram = dos::VideoMemory();
  for (int r = 0; r < kLineRows; ++r) {
    // A row that reaches the end of the ring goes on at offset 0.
    const std::uint32_t room = 65536u - write_;
    if (room >= graphics::kScreenWidth) {
      graphics::Copy32(line_->row[r], vram + write_, graphics::kScreenWidth / 4);
    } else {
      graphics::Copy32(line_->row[r], vram + write_, static_cast<std::uint16_t>(room / 4));
      graphics::Copy32(line_->row[r] + room, vram, static_cast<std::uint16_t>((graphics::kScreenWidth - room) / 4));
    }
    write_ = static_cast<std::uint16_t>(write_ + graphics::kScreenWidth);
    start_ = static_cast<std::uint16_t>(start_ + graphics::kScreenWidth / 4);
    dos::Delay(pause_ms);
    // The start moves only after the row is in memory and at a retrace, so the row it reveals is
    // already written when it shows.
    graphics::WaitRetrace();
    SetDisplayStart(start_);
  }
}

void EndScroller::Run() {
  LoadFont();
  // 64000 is the first byte below the view while the start address is 0.
  write_ = 64000;
  graphics::WritePalette(palette_);
  for (std::string_view text : end_scroller::kClosingText) {
    RenderLine(text);
    ScrollInLine(kRowPause);
  }
  dos::Delay(kFinalHold);
  graphics::FadeOut(palette_, 1, kFadePause);
}

}  // namespace finroll

int RunFinroll() {
  graphics::OpenGraphics();
  graphics::BlackPalette();
  dos::PlayScene<finroll::EndScroller>("EndScroller");
  graphics::CloseGraph();
  return 0;
}
