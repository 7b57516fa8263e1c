/*
 * Rolls two pictures through the display by using all 64 KB of video memory as a ring. Each step
 * copies one picture row into the part of the ring not on screen, then moves the CRTC display
 * start by one row, so only one row is written per step. Run copies both pictures into heap frames
 * and then alternates T2 rolling up with T1 rolling down. Roll keeps d_ (where the next row is
 * written) and v_ (the display start) in step across calls.
 */
#include "main/picture_roll.h"

#include <algorithm>
#include <cstring>

#include "graphics/bgi.h"
#include "graphics/palette.h"
#include "graphics/picture.h"
#include "graphics/pixels.h"
#include "graphics/mode.h"
#include "graphics/timer_fade.h"
#include "main/working_palette.h"
#include "dos/clock.h"
#include "dos/keyboard.h"
#include "dos/ports.h"

namespace roll {
namespace {

constexpr std::uint32_t kRing = 65536;  // bytes of video memory the CPU sees
constexpr std::uint16_t kRowBytes = 320;
// From the row below the window to the row above it: 65536 - 64000 - 320.
constexpr std::uint16_t kBelowToAbove = 1216;

}  // namespace

void SetStart(std::uint16_t v) {
  dos::Out(0x3D4, 0x0C);
  dos::Out(0x3D5, static_cast<std::uint8_t>(v >> 8));
  dos::Out(0x3D4, 0x0D);
  dos::Out(0x3D5, static_cast<std::uint8_t>(v));
}

void PutRingRow(const std::uint8_t* row, std::uint16_t offset) {
  std::uint8_t* ring = dos::VideoMemory();
  // The bytes that fit before the ring's end. For example, offset 65400 puts 136 bytes there and
  // the other 184 at offset 0; offset 0 leaves nothing to wrap.
  const std::uint32_t first = std::min<std::uint32_t>(kRowBytes, kRing - offset);
  std::memcpy(ring + offset, row, first);
  std::memcpy(ring, row + first, kRowBytes - first);
  dos::ChargeVideo(kRowBytes);
}

void RollScene::Roll(const graphics::FrameBuffer& picture, Direction direction, std::uint32_t delay_ms, int count) {
  if (direction == Direction::kUp) {
    // With count 1 this is 64000. With count 2, 128000 wraps to 62464, which is the row below a
    // window starting at byte 64000 (V 16000).
    d_ = static_cast<std::uint16_t>(count * graphics::kFrameBytes);  // the row below the window
    for (int i = 0; i < graphics::kScreenHeight; ++i) {
      PutRingRow(picture.pixels + i * kRowBytes, d_);
      d_ = static_cast<std::uint16_t>(d_ + kRowBytes);
      v_ = static_cast<std::uint16_t>(v_ + kRowUnits);
      SetStart(v_);
      dos::Delay(delay_ms);
    }
    return;
  }
  // The up roll left d_ on the row below the window, so each row is now written just above the
  // window before the start moves back onto it.
  d_ = static_cast<std::uint16_t>(d_ + kBelowToAbove);
  for (int i = graphics::kScreenHeight - 1; i >= 0; --i) {
    PutRingRow(picture.pixels + i * kRowBytes, d_);
    SetStart(v_);  // one row behind the rows written
    d_ = static_cast<std::uint16_t>(d_ - kRowBytes);
    v_ = static_cast<std::uint16_t>(v_ - kRowUnits);
    dos::Delay(delay_ms);
  }
  SetStart(v_);
  d_ = static_cast<std::uint16_t>(d_ - kRowBytes);
  dos::Delay(delay_ms);
}

void RollScene::Run() {
  graphics::Palette& palette = kambrel::WorkingPalette();
  graphics::ReadWux04(palette, "T2.WUX");
  // ReadWux04 draws onto the screen and Copy32 copies from its first argument to its second, so
  // the screen is saved into the frame.
  graphics::Copy32(graphics::Screen().pixels, t2_->pixels, graphics::kFrameBytes / 4);
  graphics::ReadWux04(palette, "T1.WUX");  // its palette serves both
  graphics::Copy32(graphics::Screen().pixels, t1_->pixels, graphics::kFrameBytes / 4);

  v_ = 0;
  cycles_ = flash_cycles_ = 0;
  SetStart(0);
  graphics::ClearDevice();
  graphics::WritePalette(palette);

  Roll(*t1_, Direction::kUp, kStepDelayMs, 1);  // V 0 -> 16000
  bool esc = false;
  do {
    Roll(*t2_, Direction::kUp, kStepDelayMs, 2);  // V 16000 -> 32000
    // Esc is polled once per cycle, after T2's roll, so the loop always ends with T1 rolled back
    // and V at 16000.
    esc = dos::EscPressed();
    Roll(*t1_, Direction::kDown, kStepDelayMs, 1);  // V 32000 -> 16000
    ++cycles_;
  } while (!esc);

  graphics::FlashToWhite();
  // The roll keeps going while the timer tick raises the palette; only FadeDone ends this loop.
  do {
    Roll(*t2_, Direction::kUp, kStepDelayMs, 2);
    Roll(*t1_, Direction::kDown, kStepDelayMs, 1);
    ++flash_cycles_;
  } while (!graphics::FadeDone());
  graphics::StopTimerFade();
  SetStart(0);
}

}  // namespace roll
