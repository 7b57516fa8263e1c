// The T1/T2 roll: two pictures rolled through video memory used as a 64 KB
// ring, one row written into the hidden part and the display start moved by
// one row per step.
#pragma once

#include <cstdint>

#include "graphics/types.h"
#include "dos/heap.h"

namespace roll {

constexpr std::uint16_t kRowUnits = 80;    // start-address units in one 320-byte row
constexpr std::uint32_t kStepDelayMs = 6;  // per row

// CRTC 0Ch then 0Dh: the display start, in units of 4 bytes.
void SetStart(std::uint16_t v);

enum class Direction { kUp, kDown };

// Takes both picture frames when constructed. Run() reads the pictures,
// rolls them until Esc, rolls on under a flash to white and leaves the
// display start at 0.
class RollScene {
 public:
  RollScene() = default;
  RollScene(const RollScene&) = delete;
  RollScene& operator=(const RollScene&) = delete;

  void Run();

  // One whole picture; `count` (1 or 2) only matters going up.
  void Roll(const graphics::FrameBuffer& picture, Direction direction, std::uint32_t delay_ms, int count);

  std::uint16_t start() const { return v_; }
  int cycles() const { return cycles_; }              // T2 up + T1 down, before the flash
  int flash_cycles() const { return flash_cycles_; }  // the same under the flash
  std::uint16_t write_offset() const { return d_; }

 private:
  // Taken in this order; T1 goes back first.
  dos::HeapBlock<graphics::FrameBuffer> t2_;
  dos::HeapBlock<graphics::FrameBuffer> t1_;
  std::uint16_t v_ = 0;  // display start, multiple of 80, 0..32000
  std::uint16_t d_ = 0;  // next row's offset in the ring
  int cycles_ = 0, flash_cycles_ = 0;
};

// Copies one 320-byte row into video memory at `offset`, wrapping at 65536.
void PutRingRow(const std::uint8_t* row, std::uint16_t offset);

}  // namespace roll
