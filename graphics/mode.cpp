/*
 * Turns the driver set-up into program start and end, exiting with a code on failure, and reaches
 * the display through the BIOS and the VGA status port.
 */
#include "graphics/mode.h"

#include "graphics/bgi.h"
#include "dos/ports.h"
#include "dos/program.h"
#include "dos/video_bios.h"

namespace graphics {

void OpenGraphics() {
  // The detect procedure always answers 1, as InitGraph requires; reading GraphResult here also
  // clears it.
  if (InstallUserDriver("VGA256", [] { return 1; }) < 0 || GraphResult() != 0) dos::Halt(1);
  if (RegisterBgiDriver() < 0) dos::Halt(2);
  InitGraph();
}

void CloseGraph() { bgi::RestoreTextMode(); }

void WaitRetrace() {
  dos::WaitPort(0x3DA, 0x08, 0x00);  // out of a retrace already under way
  dos::WaitPort(0x3DA, 0x08, 0x08);  // into the next
}

void SetBorder(std::uint8_t colour) { dos::SetOverscanColour(colour); }
void ScreenOff() { dos::SetDisplayRefresh(false); }
void ScreenOn() { dos::SetDisplayRefresh(true); }

FrameBuffer& Screen() { return *reinterpret_cast<FrameBuffer*>(dos::VideoMemory()); }

}  // namespace graphics
