#include "main/hide_cursor.h"

#include "pc/machine.h"
#include "dos/video_bios.h"

namespace {

constexpr std::uint8_t kCursorHidden = 0x20;  // bit 5 of the start scan line

}  // namespace

void HideCursor() {
  platform::Machine& pc = platform::Pc();
  pc.Advance(pc.cost().bios_call);  // INT 10h, AH=03h
  platform::CursorShape shape = platform::ReadCursorShape(pc.vga());
  shape.start |= kCursorHidden;
  pc.Advance(pc.cost().bios_call);  // INT 10h, AH=01h
  platform::SetCursorShape(pc.vga(), shape);
}
