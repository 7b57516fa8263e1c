// The displayed picture follows from video memory and the registers: one
// case per register effect, each against pixels worked out by hand.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "assets/font/font8x16.h"
#include "pc/scanout.h"
#include "dos/video_bios_adapter.h"

using dos::VideoMode;
using pc::Frame;
using pc::Vga;

namespace {

// Gives each of the 65536 addresses a byte, with a>>8 added to a*7 so that addresses 256 apart
// differ: a=1 gives 7, a=257 gives 8 after truncation.
std::uint8_t Pattern(int a) { return static_cast<std::uint8_t>(a * 7 + (a >> 8)); }

std::unique_ptr<Vga> GraphicsVga() {
  auto vga = std::make_unique<Vga>();
  dos::SetVideoMode(*vga, VideoMode::kGraphics320x200);
  // Fills all 64 KB, so every wrapped or masked address in the cases below lands on a known byte.
  for (int a = 0; a < 65536; ++a) vga->memory.Linear()[a] = Pattern(a);
  return vga;
}

// Writes the index to 3D4h first and then the value to 3D5h, so the value lands in the register
// just selected.
void Crtc(Vga& vga, std::uint8_t index, std::uint8_t value) {
  vga.Out(0x3D4, index);
  vga.Out(0x3D5, value);
}

struct GraphicsCase {
  const char* name;
  std::function<void(Vga&)> setup;
  std::function<std::uint8_t(int x, int y)> expected;
};

// Each case starts from a fresh mode-13h VGA, applies its setup, scans out frame 0 and compares
// the pixels with the case's formula.
TEST(Scanout, GraphicsRegisterEffects) {
  const GraphicsCase cases[] = {
      {"mode 13h as set", [](Vga&) {}, [](int x, int y) { return Pattern(320 * y + x); }},
      {"start address wraps at 64 KB",
       [](Vga& v) {
         // The start address counts in 4-byte units here, so 16000 puts the first pixel at byte
         // 64000; pixel (0,5) reads (64000+1600)&FFFFh = 64.
         Crtc(v, 0x0C, 16000 >> 8);
         Crtc(v, 0x0D, 16000 & 0xFF);
       },
       [](int x, int y) { return Pattern((64000 + 320 * y + x) & 0xFFFF); }},
      {"start address 3FFFh: the picture wraps after four bytes",
       [](Vga& v) {
         // 3FFFh times 4 is 65532, so only bytes 65532..65535 come before the address wraps to 0.
         Crtc(v, 0x0C, 0x3F);
         Crtc(v, 0x0D, 0xFF);
       },
       [](int x, int y) { return Pattern((65532 + 320 * y + x) & 0xFFFF); }},
      {"start address 4010h: counter bits past 64 KB are lost",
       [](Vga& v) {
         // 4010h times 4 is 10040h; the bit above 16 is dropped, leaving 40h.
         Crtc(v, 0x0C, 0x40);
         Crtc(v, 0x0D, 0x10);
       },
       [](int x, int y) { return Pattern(0x40 + 320 * y + x); }},
      {"400 lines: every other scan line's row", [](Vga& v) { Crtc(v, 0x09, 0x40); },
       [](int x, int y) { return Pattern((640 * y + x) & 0xFFFF); }},
      {"line pitch 20: rows 160 bytes apart", [](Vga& v) { Crtc(v, 0x13, 20); },
       [](int x, int y) { return Pattern(160 * y + x); }},
      {"line pitch 0: every row is row 0", [](Vga& v) { Crtc(v, 0x13, 0); }, [](int x, int) { return Pattern(x); }},
      {"line pitch 255 wraps", [](Vga& v) { Crtc(v, 0x13, 255); },
       [](int x, int y) { return Pattern((8 * 255 * y + x) & 0xFFFF); }},
      {"max scan line 67h, underline 60h: 50 tall rows of 4-pixel groups",
       [](Vga& v) {
         // With these two values, output line y=9 at x=5 reads (9/4)*320 + (5/16)*4 + 5%4 = 641.
         Crtc(v, 0x09, 0x67);
         Crtc(v, 0x14, 0x60);
       },
       [](int x, int y) { return Pattern((y / 4) * 320 + (x / 16) * 4 + x % 4); }},
      {"pel panning 2 shifts one pixel",
       [](Vga& v) {
         // Reading input status puts the attribute flip-flop at index; 33h is index 13h with the
         // 20h bit that keeps the picture on, and 2 is the panning value.
         v.In(0x3DA, false);
         v.Out(0x3C0, 0x33);
         v.Out(0x3C0, 2);
       },
       [](int x, int y) { return Pattern(320 * y + x + 1); }},
      {"screen off shows black", [](Vga& v) { dos::SetDisplayRefresh(v, false); },
       [](int, int) { return std::uint8_t{0}; }},
  };
  for (const GraphicsCase& c : cases) {
    auto vga = GraphicsVga();
    c.setup(*vga);
    auto frame = std::make_unique<Frame>();
    // Frame number 0 is passed; no graphics case here depends on a blink phase.
    pc::Scanout(*vga, 0, frame.get());
    ASSERT_EQ(frame->width, 320);
    ASSERT_EQ(frame->height, 200);
    int wrong = 0;
    // The last column is skipped for every case, because the panned picture has no byte for it.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 319; ++x)  // the panned case has no byte for its last column
        if (frame->pixels[y * 320 + x] != c.expected(x, y) && ++wrong < 4)
          ADD_FAILURE() << c.name << ": pixel (" << x << "," << y << ")";
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

TEST(Scanout, UnchainedViewAtAStartAddress) {
  Vga vga;
  dos::SetVideoMode(vga, VideoMode::kGraphics320x200);
  // The dragon scroller's mode: chain-4 off, byte addressing, 320-byte plane rows.
  vga.Out(0x3C4, 0x04);
  // Clears bit 08h (chain-4, per the mode comment above) and sets bit 04h, keeping the other bits
  // that the mode set left.
  vga.Out(0x3C5, static_cast<std::uint8_t>((vga.sequencer.reg(4) & ~0x08) | 0x04));
  Crtc(vga, 0x14, static_cast<std::uint8_t>(vga.crtc.reg(0x14) & ~0x40));
  Crtc(vga, 0x13, 0xA0);
  Crtc(vga, 0x17, static_cast<std::uint8_t>(vga.crtc.reg(0x17) | 0x40));
  // Writes each plane separately through the map mask 1<<plane, adding 64*plane so that the four
  // planes hold different bytes at the same address.
  for (int plane = 0; plane < 4; ++plane)
    for (int a = 0; a < 65536; ++a)
      vga.memory.CpuWrite(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(Pattern(a) + 64 * plane),
                          static_cast<std::uint8_t>(1 << plane));
  // Only the low byte of the start address is changed; the picture begins 20 bytes into each
  // plane.
  Crtc(vga, 0x0D, 20);
  auto frame = std::make_unique<Frame>();
  pc::Scanout(vga, 0, frame.get());
  for (int y : {0, 1, 199})
    for (int x : {0, 1, 2, 3, 4, 317, 319}) {
      // Four neighbouring pixels come from the four planes at one address: pixel (5,1) is plane 1
      // at 320+20+1 = 341, so Pattern(341)+64.
      const int plane = x % 4;
      EXPECT_EQ(frame->pixels[y * 320 + x], static_cast<std::uint8_t>(Pattern(y * 320 + 20 + x / 4) + 64 * plane))
          << x << "," << y;
    }
}

TEST(VgaMemory, ChainedBytesSurviveASwitchToPlanesAndBack) {
  Vga vga;
  dos::SetVideoMode(vga, VideoMode::kGraphics320x200);
  for (int a = 0; a < 65536; ++a) vga.memory.Linear()[a] = Pattern(a);
  vga.memory.SetChained(false);
  // Chained byte a sits in plane a%4 at address a, so plane 0 at 4000 holds byte 4000 and plane 3
  // at 4000 holds byte 4003.
  EXPECT_EQ(vga.memory.CpuRead(4 * 1000, 0), Pattern(4000));
  EXPECT_EQ(vga.memory.Fetch(3, 4 * 1000), Pattern(4003));
  vga.memory.SetChained(true);
  // Steps by 997 to sample addresses across all four planes after switching back.
  for (int a = 0; a < 65536; a += 997) ASSERT_EQ(vga.memory.Linear()[a], Pattern(a));
}

TEST(Scanout, TextBlinkAndCursor) {
  Vga vga;
  dos::SetVideoMode(vga, VideoMode::kText80x25);
  vga.text.at(0, 0) = {'A', 0x87};  // blinking light grey on black
  vga.text.at(1, 0) = {'A', 0x1E};  // yellow on blue, steady
  dos::SetCursorPosition(vga, 5, 2);
  auto on = std::make_unique<Frame>(), off = std::make_unique<Frame>();
  pc::Scanout(vga, 0, on.get());
  // Frame 0 falls in the blink's on phase and frame 16 in its off phase.
  pc::Scanout(vga, 16, off.get());
  ASSERT_EQ(on->width, 640);
  ASSERT_EQ(on->height, 400);
  // The expected pixels are the attribute palette entries for the cell colours, not the colour
  // numbers themselves.
  const std::uint8_t grey = vga.attribute.reg(7), yellow = vga.attribute.reg(14), blue = vga.attribute.reg(1);
  for (int line = 0; line < 16; ++line)
    for (int x = 0; x < 8; ++x) {
      const bool set = kFont8x16['A'][line] & (0x80 >> x);
      EXPECT_EQ(on->pixels[line * 640 + x], set ? grey : 0);
      EXPECT_EQ(off->pixels[line * 640 + x], 0) << "blinking cell hidden in the off phase";
      EXPECT_EQ(off->pixels[line * 640 + 8 + x], set ? yellow : blue) << "steady cell stays";
    }
  // The cursor: scan lines 13-14 of its cell, in the off phase gone.
  const int cursor_pixel = (2 * 16 + 13) * 640 + 5 * 8;
  EXPECT_EQ(on->pixels[cursor_pixel], grey);
  EXPECT_EQ(off->pixels[cursor_pixel], 0);
  // Bit 5 of the cursor start hides it.
  dos::SetCursorShape(vga, {static_cast<std::uint8_t>(0x20 | 13), 14});
  pc::Scanout(vga, 0, on.get());
  EXPECT_EQ(on->pixels[cursor_pixel], 0);
}

// A ring slot is written again and again: a frame drawn over the previous
// one must equal a frame drawn into a fresh Frame, whatever changed between.
TEST(Scanout, ATextFrameOverAnOldOneEqualsAFreshOne) {
  Vga vga;
  dos::SetVideoMode(vga, VideoMode::kText80x25);
  // Gives every cell a different character and attribute, so a stale pixel anywhere shows up as a
  // mismatch.
  for (int i = 0; i < 80 * 25; ++i) vga.text.at(i % 80, i / 80) = {Pattern(i), static_cast<std::uint8_t>(i * 13)};
  dos::SetCursorPosition(vga, 5, 2);
  struct Step {
    const char* name;
    std::function<void(Vga&)> change;
    std::uint64_t frame_number;
  };
  const Step steps[] = {
      {"first frame", [](Vga&) {}, 0},
      {"nothing changed", [](Vga&) {}, 1},
      {"a character", [](Vga& v) { v.text.at(79, 24).ch ^= 0x41; }, 2},
      {"an attribute", [](Vga& v) { v.text.at(0, 0).attr ^= 0x35; }, 3},
      {"a palette register",
       [](Vga& v) {
         v.Out(0x3DA, 0);
         // The index byte here leaves out 20h; the last byte, 20h, selects index 0 with that bit
         // set, so the picture is shown again.
         v.Out(0x3C0, 0x03);
         v.Out(0x3C0, 0x3A);
         v.Out(0x3C0, 0x20);
       },
       4},
      {"the cursor moves", [](Vga& v) { dos::SetCursorPosition(v, 70, 20); }, 5},
      {"the blink phase turns", [](Vga&) {}, 16},
      {"and back", [](Vga&) {}, 32},
      {"the cursor shape",
       [](Vga& v) {
         dos::SetCursorShape(v, {2, 9});
       },
       33},
      {"short cells", [](Vga& v) { Crtc(v, 0x09, static_cast<std::uint8_t>((v.crtc.reg(0x09) & ~0x1F) | 7)); }, 34},
      {"blink off: bright backgrounds",
       [](Vga& v) {
         v.Out(0x3DA, 0);
         v.Out(0x3C0, 0x30);
         // Clears bit 3 of the mode control register, the blink bit this step turns off.
         v.Out(0x3C0, static_cast<std::uint8_t>(v.attribute.reg(0x10) & ~0x08));
         v.Out(0x3C0, 0x20);
       },
       48},
      {"screen off",
       [](Vga& v) {
         v.Out(0x3C4, 1);
         // Bit 20h of sequencer register 1 blanks the screen; the next step clears it again.
         v.Out(0x3C5, static_cast<std::uint8_t>(v.sequencer.reg(1) | 0x20));
       },
       49},
      {"screen on",
       [](Vga& v) {
         v.Out(0x3C4, 1);
         v.Out(0x3C5, static_cast<std::uint8_t>(v.sequencer.reg(1) & ~0x20));
       },
       50},
      {"graphics", [](Vga& v) { dos::SetVideoMode(v, VideoMode::kGraphics320x200); }, 51},
      {"text again",
       [](Vga& v) {
         dos::SetVideoMode(v, VideoMode::kText80x25);
         v.text.at(40, 12) = {'Z', 0x4F};
       },
       52},
  };
  // One Frame is kept across all steps, as a ring slot would be, while each step also draws into a
  // new Frame.
  auto reused = std::make_unique<Frame>();
  for (const Step& step : steps) {
    step.change(vga);
    auto fresh = std::make_unique<Frame>();
    // Both frames are drawn from the same VGA state and frame number, so any difference can only
    // come from what the reused frame held before.
    pc::Scanout(vga, step.frame_number, fresh.get());
    pc::Scanout(vga, step.frame_number, reused.get());
    ASSERT_EQ(reused->width, fresh->width) << step.name;
    // Only width*height pixels are compared, so bytes beyond the current mode's picture are
    // ignored.
    const std::size_t n = static_cast<std::size_t>(fresh->width) * fresh->height;
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(reused->pixels[i], fresh->pixels[i]) << step.name << ", pixel " << i;
  }
}

}  // namespace
