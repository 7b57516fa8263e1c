/*
 * Shows two pictures side by side in an unchained mode and scrolls between them by stepping the
 * CRTC start address. The pictures are read through the working palette, kept in two frame
 * buffers, then split plane by plane into panels 1 and 2 of one wide stored row, with panel 0 left
 * black. Each scroll step changes only the start's low byte, once per retrace, and the swing goes
 * on until Escape.
 */
#include "main/dragon_scroll.h"

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/picture.h"
#include "graphics/pixels.h"
#include "graphics/timer_fade.h"
#include "main/working_palette.h"
#include "dos/clock.h"
#include "dos/keyboard.h"
#include "dos/ports.h"

namespace dragon {
namespace {

constexpr std::uint16_t kSequencerIndex = 0x3C4, kSequencerData = 0x3C5;
constexpr std::uint16_t kGraphicsIndex = 0x3CE, kGraphicsData = 0x3CF;
constexpr std::uint16_t kCrtcIndex = 0x3D4, kCrtcData = 0x3D5;
constexpr std::uint16_t kInputStatus = 0x3DA;
constexpr std::uint16_t kAttribute = 0x3C0;
constexpr std::uint8_t kRetrace = 0x08;  // input status bit 3
constexpr std::uint32_t kStepDelayMs = 10;

// Reads the register behind index/data ports, clears `clear` and sets `set`.
void Modify(std::uint16_t index_port, std::uint16_t data_port, std::uint8_t index, std::uint8_t clear,
            std::uint8_t set) {
  // The read and the write both reach whatever register the index port last chose, so the index
  // goes first.
  dos::Out(index_port, index);
  const std::uint8_t value = dos::In(data_port);
  dos::Out(data_port, static_cast<std::uint8_t>((value & ~clear) | set));
}

void Write(std::uint16_t index_port, std::uint16_t data_port, std::uint8_t index, std::uint8_t value) {
  dos::Out(index_port, index);
  dos::Out(data_port, value);
}

}  // namespace

void EnterUnchainedMode() {
  Modify(kSequencerIndex, kSequencerData, 0x04, 0x08, 0x04);  // chain 4 off, odd/even off
  Modify(kGraphicsIndex, kGraphicsData, 0x05, 0x10, 0x00);    // odd/even off
  Modify(kGraphicsIndex, kGraphicsData, 0x06, 0x02, 0x00);    // chain odd/even off
  Modify(kCrtcIndex, kCrtcData, 0x14, 0x40, 0x00);            // doubleword addressing off
  // With byte addressing a stored row is 2*0xA0 = 320 bytes of each plane, 1280 pixels across the
  // four planes.
  Write(kCrtcIndex, kCrtcData, 0x13, 0xA0);                   // 320 bytes a row per plane
  Modify(kCrtcIndex, kCrtcData, 0x17, 0x00, 0x40);            // byte addressing
  // With all four planes enabled, the clearing loop zeroes each offset in every plane with one
  // write.
  Write(kSequencerIndex, kSequencerData, 0x02, 0x0F);         // all planes
  Write(kCrtcIndex, kCrtcData, 0x0C, 0);
  Write(kCrtcIndex, kCrtcData, 0x0D, 0);
  for (std::uint32_t offset = 0; offset < graphics::kFrameBytes; ++offset)
    dos::VideoWrite(static_cast<std::uint16_t>(offset), 0);
}

void PutPanel(const graphics::FrameBuffer& picture, int panel) {
  for (int plane = 0; plane < 4; ++plane) {
    Write(kSequencerIndex, kSequencerData, 0x02, static_cast<std::uint8_t>(1 << plane));
    for (int y = 0; y < graphics::kScreenHeight; ++y)
      for (int j = 0; j < kPanelBytes; ++j)
        dos::VideoWrite(static_cast<std::uint16_t>(y * kPlaneRowBytes + kPanelBytes * panel + j),
                        picture.pixels[y * graphics::kScreenWidth + 4 * j + plane]);
  }
}

void SetViewToPanel(int panel) {
  dos::WaitPort(kInputStatus, kRetrace, 0);
  // Only the low byte of the start is written; the high byte stays 0 from EnterUnchainedMode, so
  // kPanelBytes * panel must fit in a byte.
  Write(kCrtcIndex, kCrtcData, 0x0D, static_cast<std::uint8_t>(kPanelBytes * panel));
  dos::In(kInputStatus);       // attribute flip-flop to "index"
  dos::Out(kAttribute, 0x33);  // 13h pel panning, palette stays enabled
  dos::Out(kAttribute, 0);
}

void ScrollRun(Direction direction, int count) {
  // The index is chosen once, and each step then reads and writes through the data port alone, so
  // nothing may move the CRTC index meanwhile. A step moves the start by one byte, four pixels,
  // wrapping mod 256.
  dos::Out(kCrtcIndex, 0x0D);
  for (int i = 0; i < count; ++i) {
    dos::WaitPort(kInputStatus, kRetrace, kRetrace);
    const std::uint8_t start = dos::In(kCrtcData);
    dos::Out(kCrtcData, static_cast<std::uint8_t>(direction == Direction::kRight ? start + 1 : start - 1));
    dos::Delay(kStepDelayMs);
  }
}

void DragonScene::Run() {
  graphics::Palette& palette = kambrel::WorkingPalette();
  graphics::ClearPalette(palette);
  graphics::FallFromWhite(palette);
  graphics::WaitForTimerFade();

  graphics::ReadPicture(palette, "SARKANY2.WUX");
  graphics::Copy32(graphics::Screen().pixels, picture_two_->pixels, graphics::kFrameBytes / 4);
  graphics::ReadPicture(palette, "SARKANY1.WUX");  // its palette serves both
  graphics::Copy32(graphics::Screen().pixels, picture_one_->pixels, graphics::kFrameBytes / 4);

  EnterUnchainedMode();
  PutPanel(*picture_one_, 1);
  PutPanel(*picture_two_, 2);
  graphics::WritePalette(palette);
  SetViewToPanel(0);
  swings_ = 0;

  ScrollRun(Direction::kRight, 240);  // S 0 -> 240: across everything
  ScrollRun(Direction::kLeft, 160);   // S 240 -> 80: picture one in view
  // Escape is checked only after a full right-and-left swing, so the loop always ends at start 80
  // before the last run back to 0.
  do {
    ScrollRun(Direction::kRight, 80);  // S 80 -> 160
    ScrollRun(Direction::kLeft, 80);   // S 160 -> 80
    ++swings_;
  } while (!dos::EscPressed());
  ScrollRun(Direction::kLeft, 80);  // S 80 -> 0
}

}  // namespace dragon
