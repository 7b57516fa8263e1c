#include "graphics/mode.h"

#include "graphics/bgi.h"
#include "dos/ports.h"
#include "dos/program.h"
#include "dos/video_bios.h"

namespace graphics {

void OpenGraphics() {
  if (InstallUserDriver("VGA256", [] { return 1; }) < 0 || GraphResult() != 0) platform::Halt(1);
  if (RegisterBgiDriver() < 0) platform::Halt(2);
  InitGraph();
}

void CloseGraph() { bgi::RestoreTextMode(); }

void WaitRetrace() {
  platform::WaitPort(0x3DA, 0x08, 0x00);  // out of a retrace already under way
  platform::WaitPort(0x3DA, 0x08, 0x08);  // into the next
}

void SetBorder(std::uint8_t colour) { platform::SetOverscanColour(colour); }
void ScreenOff() { platform::SetDisplayRefresh(false); }
void ScreenOn() { platform::SetDisplayRefresh(true); }

FrameBuffer& Screen() { return *reinterpret_cast<FrameBuffer*>(platform::VideoMemory()); }

}  // namespace graphics
