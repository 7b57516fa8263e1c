// The boot screen in an in-process machine: the static (first row black,
// line pitch swinging, crackle), the text screen it ends on, and its pace.
#include "main/boot_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "graphics/mode.h"
#include "dos/clock.h"
#include "dos/ports.h"
#include "dos/program.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/tick_recorder.h"

namespace {

using testing_support::TestMachine;
using testing_support::TickRecorder;

// The speaker divisor for a 50 Hz click: the timer's 1193182 Hz input clock divided by 50, which
// integer division makes 23863.
constexpr std::uint32_t kClickDivisor = 1193182 / 50;

// Reads only the character bytes of a live text row, without attributes. The defaults cover all 80
// columns.
std::string Row(const pc::Vga& vga, int row, int from = 0, int count = 80) {
  std::string s;
  for (int col = from; col < from + count; ++col) s += static_cast<char>(vga.text.at(col, row).ch);
  return s;
}

// For an all-space row, find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
// string is erased and blank rows compare equal to "".
std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// Recorded samples store text as character/attribute byte pairs, 80 cells a row, so the character
// at row 6, column 19 sits at byte (6 * 80 + 19) * 2 = 998.
std::string RowIn(const TickRecorder::Sample& s, int row, int from, int count) {
  std::string out;
  for (int col = from; col < from + count; ++col) out += static_cast<char>(s.text[(row * 80 + col) * 2]);
  return out;
}

// Runs the boot scene once for the whole suite. Every test then reads the same machine, recorded
// ticks, captured standard output and virtual start/end times, and none of them runs the scene
// itself.
class BootScreenRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pc_ = new TestMachine();
    rec_ = new TickRecorder();
    start_ = dos::VirtualNow();
    // Capturing has to begin before the scene plays so that the console copy of every line lands
    // in output_.
    testing::internal::CaptureStdout();
    dos::PlayScene<boot::BootScene>("BootScreen");
    // Flushed before the capture is read, so that lines still buffered in the console copy reach
    // standard output in time.
    dos::FlushConsoleCopy();
    output_ = new std::string(testing::internal::GetCapturedStdout());
    end_ = dos::VirtualNow();
  }
  static void TearDownTestSuite() {
    delete output_;
    delete rec_;
    delete pc_;
  }
  static TestMachine* pc_;
  static TickRecorder* rec_;
  static std::int64_t start_, end_;
  static std::string* output_;  // the console's copy on standard output
};
std::string* BootScreenRun::output_ = nullptr;
TestMachine* BootScreenRun::pc_ = nullptr;
TickRecorder* BootScreenRun::rec_ = nullptr;
std::int64_t BootScreenRun::start_ = 0;
std::int64_t BootScreenRun::end_ = 0;

TEST_F(BootScreenRun, EndsOnTheStartUpTextWithItsColours) {
  const pc::Vga& vga = pc_->vga();
  ASSERT_FALSE(vga.GraphicsMode());
  const char* rows[] = {
      "ZANT Chips and Technologies (C)1994-95. HiperVGA BIOS qrva-0123-h2so4",
      "Hyper extra colors video card. Video RAM size : 23K + 7.1B Cache",
      "                               Max resoultion : 35.9x13.4 pixel",
      "                               Max colors     : Black with BlackGround",
      "",
      "Press <ESC> to terminate memory test . . .",
      "Testing RAM size : ????K",
      "Your memory size is about 1024K . . .",
      "",
      "",
      "Starting MS-DOS . . .",
      "",
      "Oarghhhh! No starting MS-DOS !",
      "",
      "Starting KAMBREL DEMO V0.99 . . . ! ! !",
      "",
      "Uploading humour modules ...........................................",
      "Uploading design modules ..................................................",
  };
  // Rows 19 to 25 must be empty. Messages number rows from 1.
  for (int r = 0; r < 25; ++r) EXPECT_EQ(Trimmed(Row(vga, r)), r < 18 ? rows[r] : "") << "row " << r + 1;
  // The two dot rows must end at exactly 68 and 75 characters.
  EXPECT_EQ(Trimmed(Row(vga, 16)).size(), 68u);
  EXPECT_EQ(Trimmed(Row(vga, 17)).size(), 75u);
  // Texts that end in a space are written with it (steady grey, not the
  // blinking blank of the cleared screen).
  EXPECT_EQ(vga.text.at(42, 5).ch, ' ');
  // 0x07 is light grey on black with the blink bit clear, unlike the 0x87 of the first row.
  EXPECT_EQ(vga.text.at(42, 5).attr, 0x07);
  EXPECT_EQ(vga.text.at(37, 7).attr, 0x07);
  EXPECT_EQ(vga.text.at(24, 16).attr, 0x07);

  // The first line blinks light grey on black; all later text is steady.
  for (int col = 0; col < 69; ++col) EXPECT_EQ(vga.text.at(col, 0).attr, 0x87) << "column " << col + 1;
  // Only the written part of each row is checked, so the cleared cells past the text are not
  // required to be 0x07.
  for (int r = 1; r < 18; ++r)
    for (int col = 0; col < static_cast<int>(Trimmed(Row(vga, r)).size()); ++col)
      ASSERT_EQ(vga.text.at(col, r).attr, 0x07) << "row " << r + 1 << " column " << col + 1;
  // The console copy carries every line too, the count as it was written.
  EXPECT_NE(output_->find(std::string(rows[0]) + "\n" + rows[1] + "\n"), std::string::npos) << *output_;
  // The screen keeps only the last count, but the console copy holds all ten back to back on one
  // line.
  EXPECT_NE(output_->find("Testing RAM size : 0256K0513K1024K1025K2048K8192K8193K9999K-234K????K\n"), std::string::npos);
  // The cursor ends on row 18 (0-based), just below the last text row.
  EXPECT_EQ(vga.bios.cursor_row, 18);
  EXPECT_EQ(vga.bios.cursor_col, 0);
}

TEST_F(BootScreenRun, MemoryCountOverwritesItselfInPlace) {
  // Each size shows for 320 ms, so every one is seen by several ticks.
  std::vector<std::string> seen;
  // Consecutive equal counts are folded together, so seen lists each count once, in the order it
  // appeared.
  for (const auto& s : rec_->ticks()) {
    if (s.graphics_mode || s.text.empty()) continue;
    if (RowIn(s, 6, 0, 19) != "Testing RAM size : ") continue;
    const std::string size = RowIn(s, 6, 19, 5);
    // Columns 24 to 79 of the count row must stay blank.
    EXPECT_EQ(RowIn(s, 6, 24, 56), std::string(56, ' ')) << "nothing beside the count";
    if (seen.empty() || seen.back() != size) seen.push_back(size);
  }
  const std::vector<std::string> want = {"0256K", "0513K", "1024K", "1025K", "2048K",
                                         "8192K", "8193K", "9999K", "-234K", "????K"};
  EXPECT_EQ(seen, want);
}

TEST_F(BootScreenRun, StaticKeepsTheFirstRowBlackWhileThePitchSwingsAndTheSpeakerCrackles) {
  int graphics_ticks = 0;
  std::set<int> pitches;
  std::set<std::uint32_t> tones;
  for (const auto& s : rec_->ticks()) {
    if (!s.graphics_mode) continue;
    ++graphics_ticks;
    // Row 0 of the static must read as 320 zero bytes on every graphics tick.
    ASSERT_EQ(s.row0, std::vector<std::uint8_t>(320, 0)) << "at " << s.time_ns / 1e9 << " s";
    pitches.insert(s.pitch);
    tones.insert(s.speaker_divisor);
  }
  // A few seconds of static at the default profile.
  EXPECT_GT(graphics_ticks, 2 * 18);
  // At the timer's roughly 18 ticks a second, this bounds the static to between about 2 and 6
  // seconds.
  EXPECT_LT(graphics_ticks, 6 * 18);
  EXPECT_GT(pitches.size(), 20u) << "the line pitch moves";
  EXPECT_GT(tones.size(), 3u) << "crackle of many pitches";
}

TEST_F(BootScreenRun, TextPartIsPacedByItsDelaysAndClicks) {
  // The mode set back to text ends the static; 22 s of pauses and 10.21 s of
  // clicks and pauses follow.
  std::int64_t text_start = -1;
  // Takes the first text-mode tick more than 1 s after the start, which skips the text screen that
  // was showing before the static's mode set.
  for (const auto& s : rec_->ticks())
    if (!s.graphics_mode && text_start < 0 && s.time_ns > start_ + 1000000000) text_start = s.time_ns;
  ASSERT_GT(text_start, 0);
  const double text = static_cast<double>(end_ - text_start) / 1e9;
  // 32.21 s = 22 s of pauses + 10.21 s of clicks, allowed to fall 60 ms short or run 50 ms over.
  EXPECT_GT(text, 32.21 - 0.06);
  EXPECT_LT(text, 32.21 + 0.05);
  std::set<std::uint32_t> clicks;
  for (const auto& s : rec_->ticks())
    if (!s.graphics_mode && s.speaker_divisor) clicks.insert(s.speaker_divisor);
  // Every sounding tick in text mode must use the one click divisor.
  EXPECT_EQ(clicks, std::set<std::uint32_t>{kClickDivisor});
  EXPECT_EQ(pc_->state().speaker.divisor, 0u) << "silent at the end";
}

TEST(BootStatic, FillLeavesRowZeroAndCoversTheRestOfTheRingWith32Greys) {
  TestMachine pc;
  graphics::OpenGraphics();
  boot::FillStatic();
  const std::uint8_t* mem = pc.vga().memory.Linear();
  // Row 0, the first 320 bytes, must stay 0.
  EXPECT_TRUE(std::all_of(mem, mem + 320, [](std::uint8_t v) { return v == 0; }));
  // The distinct values in bytes 320..65535 must number 32 with a maximum of 31, that is the greys
  // 0 to 31.
  std::set<int> greys(mem + 320, mem + 65536);
  EXPECT_EQ(greys.size(), 32u);
  EXPECT_EQ(*greys.rbegin(), 31);
}

TEST(BootStatic, PitchWrapsAndTheSwingStaysWithin20) {
  TestMachine pc;
  graphics::OpenGraphics();
  // Selects CRTC register 0x13 (the offset) through the index port, then writes 0 to it through
  // the data port.
  dos::Out(0x3D4, 0x13);
  dos::Out(0x3D5, 0);
  std::int8_t s = -1;
  // A step of -1 from 0 wraps to (0 - 1 + 256) % 256 = 255.
  boot::NoiseStep(s);
  EXPECT_EQ(pc.vga().crtc.reg(0x13), 255);
  EXPECT_TRUE(s == 1 || s == 2) << int{s};

  s = 1;
  int widest = 0;
  // Each step adds the old swing to the pitch modulo 256. Across kNoiseSteps the swing must stay
  // within ±20 and reach 20 in size at least once.
  for (int i = 0; i < boot::kNoiseSteps; ++i) {
    const int before = pc.vga().crtc.reg(0x13);
    const int step = s;
    boot::NoiseStep(s);
    ASSERT_EQ(pc.vga().crtc.reg(0x13), (before + step + 256) % 256);
    ASSERT_LE(s, 20);
    ASSERT_GE(s, -20);
    widest = std::max(widest, std::abs(int{s}));
  }
  EXPECT_EQ(widest, 20);
}

}  // namespace
