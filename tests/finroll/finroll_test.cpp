/*
 * Tests the closing-credits scroller and the program that runs it. A ScrollerRig opens the
 * graphics mode on a test machine and builds an EndScroller. Tests fill or load its font, draw one
 * line of text into its line buffer with RenderLine, then push that buffer into video memory with
 * ScrollInLine, and check video memory or a scanned-out frame. LoadFont must run inside the
 * directory that holds SKYCHAR.WUX. The program tests run the built executable and read its exit
 * code, output and trace; the last test checks the shipped font picture itself.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "assets/common/wux_writer.h"
#include "assets/end_scroller/closing_text.h"
#include "finroll/finroll.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/wux_decode.h"
#include "pc/machine.h"
#include "dos/ports.h"
#include "pc/scanout.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/run_program.h"

namespace {

using finroll::EndScroller;
using testing_support::TestMachine;

std::uint8_t* Vram() { return dos::VideoMemory(); }

using testing_support::InDirectory;
using testing_support::RunResult;
using testing_support::ScratchDir;

// The program headless and seeded; standard error comes in its output.
RunResult RunFinrollExe(const std::vector<std::string>& args) {
  return testing_support::RunHeadless(FINROLL_EXE, args, {.merge_output = true});
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, which the size assertion in the
  // font-picture test catches.
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A machine in the graphics mode with the scroller's heap blocks taken.
struct ScrollerRig {
  TestMachine machine;
  // Declared after machine, so the scroller is destroyed before the machine it draws on.
  std::unique_ptr<EndScroller> scroller;
  ScrollerRig() {
    graphics::OpenGraphics();
    graphics::BlackPalette();
    scroller = std::make_unique<EndScroller>();
  }
  // Glyph g: every pixel g + 1, so a line buffer shows which glyph went where.
  void NumberedFont() {
    // A glyph is 16 by 16, so 256 bytes fill it whole; g + 1 keeps 0 free for pixels no glyph
    // wrote.
    for (int g = 0; g < finroll::kGlyphs; ++g) std::memset(scroller->font().glyph[g], g + 1, 256);
  }
};

// --- RenderLine ------------------------------------------------------------------

TEST(RenderLine, CentresByLengthAndCopiesWholeGlyphs) {
  struct Case {
    std::string text;
    int x;  // first column of the line
  };
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", 0},
      {"ABCDEFGHIJKLMNOPQRS", 8},
      {"A", 152},
      {" A ", 136},  // spaces count
      {"", 160},
      {"ABCDEFGHIJKLMNOPQRSTUVW", 0},  // only the first 20 are drawn
  };
  ScrollerRig rig;
  rig.NumberedFont();
  for (const Case& c : cases) {
    // Bytes RenderLine leaves alone stay 0xEE and fail the check, which expects 0 everywhere
    // outside the text, rows 16 and below included.
    std::memset(rig.scroller->line().row, 0xEE, sizeof(finroll::LineBuffer));
    rig.scroller->RenderLine(c.text);
    const std::size_t n = std::min<std::size_t>(c.text.size(), 20);
    int wrong = 0;
    for (int r = 0; r < finroll::kLineRows; ++r)
      for (int x = 0; x < 320; ++x) {
        std::uint8_t want = 0;
        // The first column is (320 - 16 n) / 2, with n at most 20: for 19 letters, (320 - 304) / 2
        // = 8.
        if (r < 16 && x >= c.x && x < c.x + 16 * static_cast<int>(n))
          want = static_cast<std::uint8_t>(c.text[(x - c.x) / 16] - 32 + 1);
        wrong += rig.scroller->line().row[r][x] != want;
      }
    EXPECT_EQ(wrong, 0) << '"' << c.text << '"';
  }
}

// The font comes out of the picture's cells: glyph g from the cell at
// (16 (g mod 20), 16 (g div 20)); the back quote is glyph 64, the fifth cell
// of the fourth row, and the space glyph 0.
TEST(LoadFont, CutsEachGlyphFromItsCell) {
  const ScratchDir scratch;
  const std::string dir = scratch.path();
  wux::Picture pic;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pic.pixels[y * 320 + x] = static_cast<std::uint8_t>((x * 3 + y * 5) % 120 + 1);
  pic.palette[3 * 7] = 40;
  std::string error;
  ASSERT_TRUE(wux::WriteFile(dir + "/SKYCHAR.WUX", pic, wux::Variant::k04, &error)) << error;
  ScrollerRig rig;
  {
    InDirectory in(dir);
    // The scope restores the working directory once the font is read.
    rig.scroller->LoadFont();
  }
  const auto& font = rig.scroller->font();
  int wrong = 0;
  // Glyph 64 has row 64 / 20 = 3 and column 64 mod 20 = 4, so its cell starts at (64, 48), as the
  // back-quote check below expects.
  for (int g = 0; g < 65; ++g)
    for (int r = 0; r < 16; ++r)
      for (int k = 0; k < 16; ++k)
        wrong += font.glyph[g][r][k] != pic.pixels[(16 * (g / 20) + r) * 320 + 16 * (g % 20) + k];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(rig.scroller->palette()[3 * 7], 40) << "the picture's palette is the scroller's";
  int left = 0;
  for (int i = 0; i < 64000; ++i) left += Vram()[i] != 0;
  EXPECT_EQ(left, 0) << "the screen is cleared after cutting";

  rig.scroller->RenderLine("`");
  for (int r = 0; r < 16; ++r)
    for (int k = 0; k < 16; ++k)
      ASSERT_EQ(rig.scroller->line().row[r][152 + k], pic.pixels[(48 + r) * 320 + 64 + k]) << "back quote";
  rig.scroller->RenderLine(" ");
  // A lone character starts at column 152, so column 157 is column 5 of glyph 0, cut from cell (0,
  // 0).
  EXPECT_EQ(rig.scroller->line().row[3][152 + 5], pic.pixels[3 * 320 + 5]) << "space";
}

// --- ScrollInLine ------------------------------------------------------------------

TEST(ScrollInLine, WritesEachRowBelowTheScreenAndWrapsTheRing) {
  ScrollerRig rig;
  for (int r = 0; r < finroll::kLineRows; ++r)
    for (int x = 0; x < 320; ++x) rig.scroller->line().row[r][x] = static_cast<std::uint8_t>(r + 1);
  // All 64 KiB are filled, so writes outside the 20 rows show up.
  std::memset(Vram(), 0xEE, 65536);
  rig.scroller->ScrollInLine(0);
  // Row r lands at 64000 + 320 r, modulo 65536.
  EXPECT_EQ(Vram()[64000], 1);
  EXPECT_EQ(Vram()[64319], 1);
  // Row 4 starts at 65280; 256 bytes reach the end and its last 64 bytes wrap to offsets 0 to 63,
  // so row 5 starts at 64.
  EXPECT_EQ(Vram()[65280], 5);
  EXPECT_EQ(Vram()[65535], 5);
  EXPECT_EQ(Vram()[0], 5);
  EXPECT_EQ(Vram()[63], 5);
  EXPECT_EQ(Vram()[64], 6);
  EXPECT_EQ(Vram()[383], 6);
  EXPECT_EQ(Vram()[384], 7);
  int wrong = 0;
  for (int r = 0; r < finroll::kLineRows; ++r)
    for (int x = 0; x < 320; ++x) wrong += Vram()[(64000 + 320 * r + x) % 65536] != r + 1;
  // Offsets from (64000 + 6400) mod 65536 = 4864 up to 64000 must stay untouched.
  for (int off = (64000 + 320 * 20) % 65536; off < 64000; ++off) wrong += Vram()[off] != 0xEE;
  EXPECT_EQ(wrong, 0) << "20 rows written, nothing else";
  EXPECT_EQ(rig.scroller->write_offset(), (64000 + 20 * 320) % 65536);
  // The start address moves 20 rows of 80 units, so the top of the screen is at byte 6400 and
  // screen row 180 at byte 64000.
  EXPECT_EQ(rig.machine.vga().crtc.StartAddress(), 20 * 80);

  // The bottom of the screen is the line just written, whole across the wrap.
  static pc::Frame frame;
  pc::Scanout(rig.machine.vga(), 0, &frame);
  for (int y = 180; y < 200; ++y)
    for (int x = 0; x < 320; x += 5) ASSERT_EQ(frame.pixels[y * 320 + x], y - 180 + 1) << "row " << y;
}

TEST(ScrollInLine, EachStepWaitsTheDelayAndTheNextRetrace) {
  ScrollerRig rig;
  graphics::WaitRetrace();
  // Starting at a retrace keeps the first step as long as the others.
  const std::int64_t t0 = pc::Pc().now();
  rig.scroller->ScrollInLine(26);
  // now() is read in nanoseconds here; 20 rows per call.
  const double per_row = (pc::Pc().now() - t0) / 20.0 / 1e6;  // ms
  // Delay(26) then the next retrace: two frames of 70.086 Hz.
  EXPECT_NEAR(per_row, 2000.0 / 70.086, 0.1);
}

// After the 73 lines the screen holds the last ten: four empty, the date and
// the name, four empty.
TEST(EndScroller, TheLastScreenShowsTheTwoFinalLinesInPlace) {
  ScrollerRig rig;
  {
    InDirectory in(SHOW_DIR);
    rig.scroller->LoadFont();
  }
  for (std::string_view text : end_scroller::kClosingText) {
    rig.scroller->RenderLine(text);
    rig.scroller->ScrollInLine(0);
  }
  static pc::Frame frame;
  pc::Scanout(rig.machine.vga(), 0, &frame);
  const auto& font = rig.scroller->font();
  int wrong = 0, lit = 0;
  for (int line = 0; line < 10; ++line) {
    const std::string_view text = end_scroller::kClosingText[end_scroller::kClosingLines - 10 + line];
    EXPECT_EQ(text.empty(), line != 4 && line != 5) << "line " << line << " of the last screen";
    // For the last two lines, which are not empty, this centres them as RenderLine does.
    const int x0 = (320 - 16 * static_cast<int>(text.size())) / 2;
    for (int r = 0; r < 20; ++r)
      for (int x = 0; x < 320; ++x) {
        std::uint8_t want = 0;
        if (r < 16 && x >= x0 && x < x0 + 16 * static_cast<int>(text.size()))
          want = font.glyph[text[(x - x0) / 16] - 32][r][(x - x0) % 16];
        const std::uint8_t got = frame.pixels[(line * 20 + r) * 320 + x];
        wrong += got != want;
        lit += got != 0;
      }
  }
  EXPECT_EQ(wrong, 0);
  // Without this, a font that is all zero would match the empty lines and pass.
  EXPECT_GT(lit, 500) << "two lines of text show";
}

// --- The program ------------------------------------------------------------------

TEST(FinrollProgram, RunsAbout45SecondsAndEndsWithCode0) {
  const ScratchDir scratch;
  const std::string dir = scratch.path();
  const RunResult run = RunFinrollExe({"--trace", dir + "/trace.jsonl"});
  EXPECT_EQ(run.code, 0) << run.out;
  std::ifstream in(dir + "/trace.jsonl");
  std::string line;
  double end = -1;
  while (std::getline(in, line))
    if (line.find("program_end") != std::string::npos) end = std::atof(line.c_str() + line.find("\"t\":") + 4);
  // 1460 rows of two frames, 1.5 s still, 62 fade steps of one frame.
  EXPECT_GT(end, 43.0);
  EXPECT_LT(end, 46.0);
}

TEST(FinrollProgram, AMissingOrWrongFontEndsWithTheReadersLine) {
  struct Case {
    bool present;
    const char* line;
  };
  // The first case leaves the directory empty; the second writes a readable picture of the WUX03
  // variant where WUX04 is needed.
  for (const Case c : {Case{false, "File not found !\n"}, Case{true, "File isn't WUX04 type !\n"}}) {
    const ScratchDir scratch;
    const std::string dir = scratch.path();
    if (c.present) {
      std::string error;
      ASSERT_TRUE(wux::WriteFile(dir + "/SKYCHAR.WUX", wux::Picture{}, wux::Variant::k03, &error)) << error;
    }
    // --dir makes the program look for SKYCHAR.WUX in the scratch directory.
    const RunResult run = RunFinrollExe({"--dir", dir});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
  }
}

// --- The font picture ------------------------------------------------------------------

TEST(Skychar, IsWux04WithAGlyphInEveryCellButTheSpace) {
  const std::vector<std::uint8_t> bytes = ReadBytes(std::string(SHOW_DIR) + "/SKYCHAR.WUX");
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "WUX04");
  graphics::WuxMemorySource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  graphics::Palette palette{};
  std::vector<std::uint8_t> pixels(64000);
  ASSERT_EQ(graphics::DecodeWux04(source, palette, pixels.data()).status, graphics::WuxStatus::kOk);
  // Entry 0 is the colour of unset font pixels and of the cleared screen.
  EXPECT_EQ(palette[0] + palette[1] + palette[2], 0) << "the scroll's background is black";
  for (int g = 0; g < 65; ++g) {
    int bright = 0, set = 0;
    for (int r = 0; r < 16; ++r)
      for (int k = 0; k < 16; ++k) {
        const std::uint8_t p = pixels[(16 * (g / 20) + r) * 320 + 16 * (g % 20) + k];
        set += p != 0;
        // Readable on black: well lit letters, not just a dark shadow.
        bright += palette[p * 3] + palette[p * 3 + 1] + palette[p * 3 + 2] >= 60;
      }
    // Glyph 0 is the space and must have no set pixels at all.
    if (g == 0) {
      EXPECT_EQ(set, 0) << "the space is empty";
    } else {
      EXPECT_GE(bright, 12) << "glyph for code " << g + 32;
    }
  }
  // No two glyphs look alike.
  for (int a = 1; a < 65; ++a)
    for (int b = a + 1; b < 65; ++b) {
      int differ = 0;
      for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 16; ++k)
          differ += pixels[(16 * (a / 20) + r) * 320 + 16 * (a % 20) + k] !=
                    pixels[(16 * (b / 20) + r) * 320 + 16 * (b % 20) + k];
      // More than four differing pixels out of 256 are required between every pair of non-space
      // glyphs.
      EXPECT_GT(differ, 4) << "glyphs " << a << " and " << b;
    }
}

}  // namespace
