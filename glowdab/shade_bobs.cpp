#include "glowdab/shade_bobs.h"

#include "graphics/pixels.h"
#include "graphics/types.h"
#include "dos/clock.h"
#include "dos/heap.h"
#include "dos/ports.h"

namespace glowdab {
namespace {

// Widths of the disc's 1-runs, top row first; each run is centred.
constexpr int kDiscWidths[kBobSize] = {4, 8, 12, 14, 14, 16, 16, 18, 18, 18, 18, 16, 16, 14, 14, 12, 8, 4};

std::uint8_t* Mask(Bob& bob) { return bob.data() + 4; }
const std::uint8_t* Mask(const Bob& bob) { return bob.data() + 4; }

// The bob loop on the period machine: per mask byte a load, test and branch
// (about 6 clocks); per covered pixel a read of video memory, the step and a
// write back (about 4 clocks plus the two bus accesses). pixel_call is about
// 40 clocks of the profile's CPU.
void ChargeBob(int tested, int covered) {
  dos::Charge(dos::Work::kPixelCall, tested * 6 + covered * 4, 40);  // in clocks: fortieths of a pixel call
  dos::Charge(dos::Work::kVideoByte, covered * 2);
}

template <typename Step>
void DrawBob(int x, int y, const Bob& bob, Step step) {
  std::uint8_t* vram = dos::VideoMemory();
  const std::uint8_t* mask = Mask(bob);
  int tested = 0, covered = 0;
  for (int i = 0; i < kBobSize; ++i) {
    const int row = y + i;
    if (row < 0 || row >= graphics::kScreenHeight) continue;
    tested += kBobSize;
    for (int j = 0; j < kBobSize; ++j) {
      if (!mask[i * kBobSize + j]) continue;
      // A 16-bit offset, as in the video segment: a bob past column 319
      // runs on into the next row, never out of the ring.
      std::uint8_t& p = vram[static_cast<std::uint16_t>(row * graphics::kScreenWidth + x + j)];
      p = step(p);
      ++covered;
    }
  }
  ChargeBob(tested, covered);
}

}  // namespace

void SetBobSize(Bob& bob) {
  bob[0] = kBobSize;
  bob[1] = 0;
  bob[2] = kBobSize;
  bob[3] = 0;
}

void SetDiscPattern(Bob& bob) {
  std::uint8_t* mask = Mask(bob);
  for (int i = 0; i < kBobSize; ++i) {
    const int first = (kBobSize - kDiscWidths[i]) / 2;
    for (int j = 0; j < kBobSize; ++j)
      mask[i * kBobSize + j] = j >= first && j < first + kDiscWidths[i] ? 1 : 0;
  }
  dos::Charge(dos::Work::kMemoryByte, kBobSize * kBobSize);
}

void SetSquarePattern(Bob& bob) {
  std::uint8_t* mask = Mask(bob);
  for (int i = 0; i < kBobSize * kBobSize; ++i) mask[i] = 1;
  dos::Charge(dos::Work::kMemoryByte, kBobSize * kBobSize);
}

void AddBob(int x, int y, const Bob& bob) {
  DrawBob(x, y, bob, [](std::uint8_t v) -> std::uint8_t {
    if (v == 126) return 1;
    if (v == 254) return 129;
    return static_cast<std::uint8_t>(v + 1);
  });
}

void AddBobLow(int x, int y, const Bob& bob) {
  DrawBob(x, y, bob, [](std::uint8_t v) -> std::uint8_t {
    if (v > 127) return v;
    return v == 126 ? 1 : static_cast<std::uint8_t>(v + 1);
  });
}

void SetDisplayStart(std::uint16_t start) {
  dos::Out(0x3D4, 0x0C);
  dos::Out(0x3D5, static_cast<std::uint8_t>(start >> 8));
  dos::Out(0x3D4, 0x0D);
  dos::Out(0x3D5, static_cast<std::uint8_t>(start & 0xFF));
}

void RollOut() {
  dos::HeapBlock<graphics::FrameBuffer> black;
  graphics::Fill32(black->pixels, graphics::kFrameBytes / 4, 0);
  SetDisplayStart(0);
  std::uint16_t write = 65216;  // video offset of the next row: the ring's last 320 bytes
  std::uint16_t start = 0;      // CRTC start address, 4 bytes a unit
  for (int r = graphics::kScreenHeight - 1; r >= 0; --r) {
    graphics::Copy32(black->pixels + r * graphics::kScreenWidth, dos::VideoMemory() + write,
                     graphics::kScreenWidth / 4);
    write = static_cast<std::uint16_t>(write - graphics::kScreenWidth);
    start = static_cast<std::uint16_t>(start - graphics::kScreenWidth / 4);
    SetDisplayStart(start);
    dos::Delay(3);
  }
}

}  // namespace glowdab
