#include "main/hide_cursor.h"

#include "dos/video_bios.h"

namespace kambrel {

namespace {

constexpr std::uint8_t kCursorHidden = 0x20;  // bit 5 of the start scan line

}  // namespace

void HideCursor() {
  dos::CursorShape shape = dos::ReadCursorShape();
  shape.start |= kCursorHidden;
  dos::SetCursorShape(shape);
}

}  // namespace kambrel
