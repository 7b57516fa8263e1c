/*
 * Checks that HideCursor sets bit 0x20 of CRTC register 0x0A, keeps the end register and the
 * cursor's place, costs two BIOS calls of virtual time, and leaves the bit set when called again.
 * It also checks that a later mode set shows the cursor again.
 */
#include "main/hide_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "graphics/mode.h"
#include "dos/clock.h"
#include "dos/console.h"
#include "pc/scanout.h"
#include "tests/support/machine_fixture.h"

using kambrel::HideCursor;

namespace {

using testing_support::TestMachine;

// Text frame rows 16*row .. 16*row+15 of the cell, in the cursor's colour.
bool CursorDrawn(const pc::Vga& vga, int col, int row) {
  static pc::Frame frame;
  pc::Scanout(vga, 0, &frame);  // frame 0: blink phase on
  // Scanline 14 of the 16-line cell; GotoXY(11, 6) counts from one, so the tests look at column
  // 10, row 5.
  const std::uint8_t* line = frame.pixels + (row * 16 + 14) * 640 + col * 8;
  return std::all_of(line, line + 8, [](std::uint8_t p) { return p != 0; });
}

TEST(HideCursor, SetsTheHideBitKeepsShapeAndPlaceAndCostsTwoBiosCalls) {
  TestMachine pc;
  dos::GotoXY(11, 6);
  const std::uint8_t start = pc.vga().crtc.reg(0x0A), end = pc.vga().crtc.reg(0x0B);
  ASSERT_FALSE(start & 0x20);
  ASSERT_TRUE(CursorDrawn(pc.vga(), 10, 5));
  const std::int64_t t0 = dos::VirtualNow();
  HideCursor();
  EXPECT_EQ(dos::VirtualNow() - t0, 2 * pc.machine().cost().bios_call);
  EXPECT_EQ(pc.vga().crtc.reg(0x0A), start | 0x20);
  EXPECT_EQ(pc.vga().crtc.reg(0x0B), end);
  EXPECT_EQ(dos::WhereX(), 11);
  EXPECT_EQ(dos::WhereY(), 6);
  EXPECT_FALSE(CursorDrawn(pc.vga(), 10, 5));
  HideCursor();
  EXPECT_EQ(pc.vga().crtc.reg(0x0A), start | 0x20);
}

TEST(HideCursor, LastsUntilTheNextModeSet) {
  TestMachine pc;
  graphics::OpenGraphics();
  graphics::CloseGraph();
  EXPECT_FALSE(pc.vga().crtc.reg(0x0A) & 0x20) << "a mode set shows the cursor again";
  HideCursor();
  EXPECT_TRUE(pc.vga().crtc.reg(0x0A) & 0x20);
}

}  // namespace
