// Pixels of the current target frame, sprite grabs and 32-bit block moves.
// Called by scenes; coordinates in pixels (0..319, 0..199), counts of block
// moves in 32-bit words. Each call charges its work at the video or the
// main-memory pace, by where the bytes lie.
#pragma once

#include <cstdint>

#include "graphics/types.h"

namespace graphics {

// The frame GetPixel, PutPixel, GrabSprite and the triangle filler address:
// the screen unless a scene points it at one of its own frames.
FrameBuffer& TargetFrame();
void SetTargetFrame(FrameBuffer& frame);
void TargetScreen();

std::uint8_t GetPixel(std::uint16_t x, std::uint16_t y);
void PutPixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour);  // only if x < 320 and y < 200
// Copies the rectangle x1..x2, y1..y2 (inclusive) of the target frame into
// `sprite`, which holds at least 4 + W*H bytes.
void GrabSprite(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint8_t* sprite);

// `count` 32-bit units (16000 a frame), lowest address first.
void Fill32(void* destination, std::uint16_t count, std::uint32_t value);
void Copy32(const void* source, void* destination, std::uint16_t count);

}  // namespace graphics
