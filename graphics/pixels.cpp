#include "graphics/pixels.h"

#include <cstring>

#include "graphics/mode.h"
#include "dos/clock.h"
#include "dos/ports.h"
#include "dos/program_state.h"

namespace graphics {
namespace {

FrameBuffer* g_target = nullptr;  // nullptr: the screen
const dos::PerProgram kTargetPerProgram(g_target);

bool InVideoMemory(const void* p) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  const std::uint8_t* vm = dos::VideoMemory();
  return b >= vm && b < vm + 65536;
}

// A block move or fill goes at the video bus's pace when either end is on the adapter.
void ChargeBlock(const void* a, const void* b, std::uint32_t bytes) {
  dos::Charge(InVideoMemory(a) || InVideoMemory(b) ? dos::Work::kVideoByte : dos::Work::kMemoryByte, bytes);
}

}  // namespace

FrameBuffer& TargetFrame() { return g_target ? *g_target : Screen(); }
void SetTargetFrame(FrameBuffer& frame) { g_target = &frame == &Screen() ? nullptr : &frame; }
void TargetScreen() { g_target = nullptr; }

std::uint8_t GetPixel(std::uint16_t x, std::uint16_t y) {
  dos::Charge(dos::Work::kPixelCall);
  // The offset is a 16-bit sum, as in the segment the frame lies in; bytes
  // past a heap frame's end read as 0 instead of someone else's memory.
  const auto offset = static_cast<std::uint16_t>(320 * y + x);
  if (!g_target) return dos::VideoMemory()[offset];
  return offset < kFrameBytes ? g_target->pixels[offset] : 0;
}

void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  dos::Charge(dos::Work::kPixelCall);
  if (x < kScreenWidth && y < kScreenHeight) TargetFrame().pixels[320 * y + x] = colour;
}

void GrabSprite(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint8_t* sprite) {
  const std::uint16_t w = static_cast<std::uint16_t>(x2 - x1 + 1), h = static_cast<std::uint16_t>(y2 - y1 + 1);
  sprite[0] = static_cast<std::uint8_t>(w);
  sprite[1] = static_cast<std::uint8_t>(w >> 8);
  sprite[2] = static_cast<std::uint8_t>(h);
  sprite[3] = static_cast<std::uint8_t>(h >> 8);
  const FrameBuffer& f = TargetFrame();
  for (int r = 0; r < h; ++r) std::memcpy(sprite + 4 + r * w, f.pixels + 320 * (y1 + r) + x1, w);
  ChargeBlock(&f, sprite, static_cast<std::uint32_t>(w) * h);
}

void Fill32(void* destination, std::uint16_t count, std::uint32_t value) {
  auto* d = static_cast<std::uint8_t*>(destination);
  for (std::uint32_t i = 0; i < count; ++i) std::memcpy(d + 4 * i, &value, 4);
  ChargeBlock(d, d, 4u * count);
}

void Copy32(const void* source, void* destination, std::uint16_t count) {
  // Lowest address first, 4 bytes at a time: overlapping moves behave as rep movsd.
  auto* d = static_cast<std::uint8_t*>(destination);
  const auto* s = static_cast<const std::uint8_t*>(source);
  if (d <= s || d >= s + 4u * count) {
    std::memmove(d, s, 4u * count);
  } else {
    for (std::uint32_t i = 0; i < count; ++i) std::memmove(d + 4 * i, s + 4 * i, 4);
  }
  ChargeBlock(s, d, 4u * count);
}

}  // namespace graphics
