/*
 * Tests of the shade-bob effect at four levels: single-bob pixel stepping and row clipping, whole
 * ShadeBobPhase runs, the RollOut exit scroll, and the headless program end to end. The bob tests
 * draw the 18×18 disc into the whole 65536-byte video segment and compare every byte against
 * kDiscRuns, so writes past the 64000-byte screen are caught too. PhaseRig gives each phase test a
 * fresh machine, graphics mode, sine tables and a sized bob. The program tests run the executable
 * headless with scripted keys and read scene begin and end times back from its JSON-lines trace
 * through SceneTimes. Every test builds its own TestMachine before it touches video memory or the
 * heap.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "assets/common/wux_writer.h"
#include "glowdab/glowdab.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/wux_decode.h"
#include "dos/clock.h"
#include "dos/console.h"
#include "dos/heap.h"
#include "pc/machine.h"
#include "dos/ports.h"
#include "pc/scanout.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/run_program.h"

namespace {

using glowdab::Bob;
using testing_support::TestMachine;

// The disc as described: first and last covered column of each of the 18 rows.
constexpr int kDiscRuns[18][2] = {{7, 10}, {5, 12}, {3, 14}, {2, 15}, {2, 15}, {1, 16}, {1, 16}, {0, 17}, {0, 17},
                                  {0, 17}, {0, 17}, {1, 16}, {1, 16}, {2, 15}, {2, 15}, {3, 14}, {5, 12}, {7, 10}};

// row and col are disc-relative, 0..17, and are not range-checked, so callers test the bounds
// first. The runs cover 4+8+12+14+14+16+16+18+18+18+18+16+16+14+14+12+8+4 = 240 pixels.
bool InDisc(int row, int col) { return col >= kDiscRuns[row][0] && col <= kDiscRuns[row][1]; }

// The tests treat this as a 65536-byte segment: offsets 0..63999 are the 320×200 screen and
// 64000..65535 lie past it.
std::uint8_t* Vram() { return dos::VideoMemory(); }

// The bob is sized before the disc pattern is set into it, the same order PhaseRig and the picture
// test use.
Bob DiscBob() {
  Bob bob{};
  glowdab::SetBobSize(bob);
  glowdab::SetDiscPattern(bob);
  return bob;
}

using testing_support::InDirectory;
using testing_support::RunResult;
using testing_support::ScratchDir;

// The program headless and seeded; standard error comes in its output.
RunResult RunGlowdabExe(const std::vector<std::string>& args) {
  // Merging the streams lets the error-line tests search one string, whichever stream the program
  // writes to.
  return testing_support::RunHeadless(GLOWDAB_EXE, args, {.merge_output = true});
}

// Scene name -> (begin, end) in virtual seconds, from a trace file.
std::map<std::string, std::pair<double, double>> SceneTimes(const std::string& trace) {
  std::map<std::string, std::pair<double, double>> scenes;
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    // Only lines that name a scene count; every other trace event is skipped.
    const std::size_t scene = line.find("\"scene\":\"");
    if (scene == std::string::npos) continue;
    // 9 is the length of the `"scene":"` marker, so the name runs from just after it up to the
    // next quote.
    const std::size_t name_start = scene + 9;
    const std::string name = line.substr(name_start, line.find('"', name_start) - name_start);
    // 4 skips `"t":`; atof reads the number and stops at the first character that cannot be part
    // of it.
    const double t = std::atof(line.c_str() + line.find("\"t\":") + 4);
    // A begin and an end event for the same name fill the two halves of one pair.
    if (line.find("scene_begin") != std::string::npos) scenes[name].first = t;
    if (line.find("scene_end") != std::string::npos) scenes[name].second = t;
  }
  return scenes;
}

// --- AddBob and AddBobLow --------------------------------------------------

struct StepCase {
  // The value a pixel holds before the call, and what AddBob and AddBobLow each leave in a covered
  // pixel.
  std::uint8_t before, after_add, after_low;
};

TEST(ShadeBobs, StepEveryCoveredPixelAndWrapTheBands) {
  // Reading the table: in 0..126 both calls add one and 126 goes back to 1. Above that, AddBob
  // adds one, with 254 going back to 129 and 255 to 0, while AddBobLow turns 127 into 128 and
  // leaves 128..255 as they are.
  const StepCase cases[] = {
      {0, 1, 1},       {1, 2, 2},       {125, 126, 126}, {126, 1, 1},     {127, 128, 128}, {128, 129, 128},
      {129, 130, 129}, {200, 201, 200}, {253, 254, 253}, {254, 129, 254}, {255, 0, 255},
  };
  TestMachine m;
  graphics::OpenGraphics();
  const Bob bob = DiscBob();
  for (const StepCase& c : cases) {
    for (bool low : {false, true}) {
      // All 65536 bytes are filled, so any write outside the disc, including one past the screen,
      // is counted as wrong.
      std::memset(Vram(), c.before, 65536);
      if (low)
        glowdab::AddBobLow(100, 50, bob);
      else
        glowdab::AddBob(100, 50, bob);
      const std::uint8_t want = low ? c.after_low : c.after_add;
      int wrong = 0, changed = 0;
      for (int off = 0; off < 65536; ++off) {
        // The offset is turned into a position relative to the bob's corner (100, 50). Offsets
        // past 64000 give rows of 150 or more, so they are never counted as covered.
        const int row = off / 320 - 50, col = off % 320 - 100;
        const bool covered = row >= 0 && row < 18 && col >= 0 && col < 18 && InDisc(row, col);
        if (Vram()[off] != (covered ? want : c.before)) ++wrong;
        if (Vram()[off] != c.before) ++changed;
      }
      EXPECT_EQ(wrong, 0) << "value " << int(c.before) << (low ? " AddBobLow" : " AddBob");
      // Only checked when the value should change. For AddBobLow on 128..255 nothing moves, so
      // changed is 0 there.
      if (want != c.before) {
        EXPECT_EQ(changed, 240) << "the disc covers 240 pixels";
      }
    }
  }
}

TEST(ShadeBobs, A126TimesCoveredPixelRunsThroughTheBandAndStartsAgain) {
  TestMachine m;
  graphics::OpenGraphics();
  const Bob bob = DiscBob();
  // Row 9 of the disc covers columns 0..17, so this centre pixel is hit on every call. Starting
  // from 0, calls 1..126 give 1..126 and call 127 gives 1.
  std::uint8_t& centre = Vram()[(60 + 9) * 320 + 30 + 9];
  for (int i = 1; i <= 126; ++i) {
    glowdab::AddBob(30, 60, bob);
    ASSERT_EQ(centre, i);
  }
  glowdab::AddBob(30, 60, bob);
  EXPECT_EQ(centre, 1);
}

TEST(ShadeBobs, RowsAboveAndBelowTheScreenAreNotDrawn) {
  TestMachine m;
  graphics::OpenGraphics();
  const Bob bob = DiscBob();
  // Each case places the bob at column 150 and row y and lists which of its 18 rows end up on the
  // screen.
  struct Case {
    int y;
    int first_row, last_row;  // bob rows that land on the screen
  };
  // For example, y = -5 shows rows 5..17, and y = 190 shows rows 0..9 because 190 + 9 = 199. At y
  // = -18 or y = 200 first_row > last_row, so nothing may be drawn.
  for (const Case c : {Case{-5, 5, 17}, Case{190, 0, 9}, Case{-17, 17, 17}, Case{199, 0, 0}, Case{-18, 1, 0},
                       Case{200, 1, 0}}) {
    for (bool low : {false, true}) {
      std::memset(Vram(), 0, 64000);
      // Offsets 64000..65535: a clipped row that wrapped into the segment's tail would change
      // these bytes.
      std::memset(Vram() + 64000, 0xEE, 1536);  // the ring past the screen: must stay as it is
      if (low)
        glowdab::AddBobLow(150, c.y, bob);
      else
        glowdab::AddBob(150, c.y, bob);
      int wrong = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
          // i and j are the screen pixel's row and column inside the bob.
          const int i = y - c.y, j = x - 150;
          const bool covered = i >= c.first_row && i <= c.last_row && j >= 0 && j < 18 && InDisc(i, j);
          if (Vram()[y * 320 + x] != (covered ? 1 : 0)) ++wrong;
        }
      for (int off = 64000; off < 65536; ++off)
        if (Vram()[off] != 0xEE) ++wrong;
      EXPECT_EQ(wrong, 0) << "y " << c.y << (low ? " AddBobLow" : " AddBob");
    }
  }
}

// --- Phases ------------------------------------------------------------------

struct PhaseRig {
  // Members are built in declaration order, so the machine exists before the constructor body
  // opens graphics and builds the tables. The bob is only sized here; no disc pattern is set.
  TestMachine machine;
  glowdab::SineTables tables{};
  Bob bob{};
  graphics::Palette palette{};
  PhaseRig() {
    graphics::OpenGraphics();
    glowdab::BuildTables(tables);
    glowdab::SetBobSize(bob);
  }
};

TEST(ShadeBobPhases, FirstFrameOfPhaseOneDrawsFourDiscsAboutTheCentre) {
  PhaseRig rig;
  glowdab::ShadeBobPhase phase(1, rig.tables, rig.bob, rig.palette);
  phase.SetUp();
  // The frame must not end the phase, or Circle() and the screen would not match the first frame.
  ASSERT_TRUE(phase.Frame());
  // A = 0.01, B = 0.03, k = 20 (5 degrees).
  const glowdab::CirclePoint p = phase.Circle();
  EXPECT_EQ(p.x0, 267);
  EXPECT_EQ(p.y0, 95);
  EXPECT_EQ(p.a, 25);
  EXPECT_EQ(p.b, 2);

  // (X0+a, Y0+b), (X0-b, Y0+a), (X0-a, Y0-b), (X0+b, Y0-a) as top-left corners.
  const int corners[4][2] = {{292, 97}, {265, 120}, {242, 93}, {269, 70}};
  // Each disc adds one to the pixels it covers, starting from a black screen. With this circle
  // point the corners are (267+25, 95+2), (267−2, 95+25), (267−25, 95−2) and (267+2, 95−25).
  std::vector<std::uint8_t> want(65536, 0);
  for (const auto& c : corners)
    for (int i = 0; i < 18; ++i)
      for (int j = 0; j < 18; ++j)
        if (InDisc(i, j)) ++want[(c[1] + i) * 320 + c[0] + j];
  int wrong = 0;
  for (int off = 0; off < 65536; ++off)
    if (Vram()[off] != want[off]) ++wrong;
  EXPECT_EQ(wrong, 0);
  // frames() counts every Frame() call made so far, here exactly one.
  EXPECT_EQ(phase.frames(), 1);
}

class FullPhase : public testing::TestWithParam<int> {};

// A whole phase on a black screen: the ring past the screen stays untouched
// (rows above 0 and below 199 are never drawn, even where the path reaches
// them), and no bob comes near the sides.
TEST_P(FullPhase, StaysOnTheScreenAndInsideColumns2To315) {
  PhaseRig rig;
  // The test parameter is the phase number, 1..6.
  const int number = GetParam();
  // The bytes past the screen are marked, so any change to them shows after the phase.
  std::memset(Vram() + 64000, 0xEE, 1536);
  glowdab::ShadeBobPhase phase(number, rig.tables, rig.bob, rig.palette);
  phase.SetUp();
  while (phase.Frame()) {
  }
  // Indexed by phase number; entry 0 is unused. Each phase runs exactly this many frames when no
  // key is pressed.
  const int limits[] = {0, 3000, 2000, 2000, 2000, 1500, 1700};
  EXPECT_EQ(phase.frames(), limits[number]);
  int outside = 0, edge_rows = 0;
  for (int off = 64000; off < 65536; ++off)
    if (Vram()[off] != 0xEE) ++outside;
  // Columns 0, 1 and 316..319 must stay black in every row.
  for (int y = 0; y < 200; ++y)
    for (int x : {0, 1, 316, 317, 318, 319})
      if (Vram()[y * 320 + x]) ++outside;
  // Counts lit pixels in rows 0 and 199. Phases 2, 3 and 6 are expected to reach them; the ring
  // check above shows they go no further.
  for (int x = 0; x < 320; ++x) edge_rows += (Vram()[x] != 0) + (Vram()[199 * 320 + x] != 0);
  EXPECT_EQ(outside, 0);
  if (number == 2 || number == 3 || number == 6) {
    EXPECT_GT(edge_rows, 0) << "the path reaches the screen's edge rows";
  }
}

INSTANTIATE_TEST_SUITE_P(Phases1To6, FullPhase, testing::Values(1, 2, 3, 4, 5, 6));

// Phases 7 and 8 paint only over the picture's colour-0 pixels and leave
// every pixel of the picture (128..255) as it was.
TEST(ShadeBobPhases, PicturePhasesPaintBehindThePicture) {
  for (int number : {7, 8}) {
    PhaseRig rig;
    // SetUp for phases 7 and 8 reads its picture file from the show directory, so the test works
    // from there.
    InDirectory in(SHOW_DIR);
    glowdab::SetDiscPattern(rig.bob);  // phase 7 keeps the disc of the phases before it
    glowdab::ShadeBobPhase phase(number, rig.tables, rig.bob, rig.palette);
    phase.SetUp();
    // The snapshot is taken after SetUp, so it holds the loaded picture before any bob is drawn.
    const std::vector<std::uint8_t> picture(Vram(), Vram() + 64000);
    while (phase.Frame()) {
    }
    EXPECT_EQ(phase.frames(), number == 7 ? 1500 : 2000);
    int changed_picture = 0, painted = 0, out_of_band = 0;
    for (int off = 0; off < 64000; ++off) {
      const std::uint8_t now = Vram()[off];
      // Pixels 128..255 belong to the picture and must not change. Any other pixel that changed
      // was painted and must be in 1..126.
      if (picture[off] >= 128) {
        changed_picture += now != picture[off];
      } else if (now != picture[off]) {
        ++painted;
        out_of_band += now < 1 || now > 126;
      }
    }
    EXPECT_EQ(changed_picture, 0) << "phase " << number;
    EXPECT_EQ(out_of_band, 0) << "phase " << number;
    EXPECT_GT(painted, 5000) << "phase " << number;
  }
}

TEST(ShadeBobPhases, PaletteIsTheRampsOverBlackOrThePicture) {
  struct Entry {
    int phase, index;
    std::uint8_t r, g, b;
  };
  // First entries of the ramps hold their start colours exactly.
  const Entry entries[] = {
      {1, 0, 0, 0, 0},      {1, 43, 0, 0, 63},     {1, 85, 63, 63, 0},    {1, 129, 0, 0, 0},
      {2, 1, 0, 0, 0},      {2, 32, 45, 34, 12},   {2, 96, 12, 23, 33},   {3, 64, 0, 0, 0},
      {4, 43, 0, 0, 63},    {4, 129, 20, 20, 20},  {4, 171, 20, 20, 63},  {5, 213, 63, 63, 20},
      {6, 255, 0, 0, 0},    {7, 32, 35, 11, 54},   {7, 96, 11, 29, 62},   {8, 43, 40, 17, 35},
      {8, 85, 61, 39, 23},
  };
  // The hardware palette each phase's SetUp left, keyed by phase number.
  std::map<int, graphics::Palette> shown;
  {
    PhaseRig rig;
    InDirectory in(SHOW_DIR);
    for (int number = 1; number <= 8; ++number) {
      // The DAC is blanked first, so an entry read back comes from this phase's SetUp and not from
      // the phase before.
      graphics::BlackPalette();
      glowdab::ShadeBobPhase phase(number, rig.tables, rig.bob, rig.palette);
      phase.SetUp();
      graphics::ReadPalette(shown[number]);
    }
  }
  for (const Entry& e : entries) {
    const graphics::Palette& p = shown[e.phase];
    EXPECT_EQ(p[e.index * 3], e.r) << "phase " << e.phase << " entry " << e.index;
    EXPECT_EQ(p[e.index * 3 + 1], e.g) << "phase " << e.phase << " entry " << e.index;
    EXPECT_EQ(p[e.index * 3 + 2], e.b) << "phase " << e.phase << " entry " << e.index;
  }
  // Phases 7 and 8 keep the picture's own entries 0 and 127..255.
  for (const auto& [number, name] : {std::pair{7, "STAR.WUX"}, std::pair{8, "PEACE.WUX"}}) {
    // The file's palette starts at byte 7 and is 768 bytes long, so the file must be longer than 7
    // + 768 = 775 bytes.
    std::ifstream f(std::string(SHOW_DIR) + "/" + name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 775u);
    const std::uint8_t* file_palette = bytes.data() + 7;
    for (int i : {0, 127, 128, 200, 255})
      for (int c = 0; c < 3; ++c) EXPECT_EQ(shown[number][i * 3 + c], file_palette[i * 3 + c]) << name << " entry " << i;
  }
}

TEST(ShadeBobPhases, OnlyEscEndsAPhaseAndKeysWaitingBeforeItAreThrownAway) {
  PhaseRig rig;
  // The rig machine's key queue; keys pushed here are what the phases read.
  pc::KeyQueue pc = rig.machine.keys();
  {
    glowdab::ShadeBobPhase phase(5, rig.tables, rig.bob, rig.palette);
    // Two Escs are queued before SetUp. Phase 5 still runs all 1500 frames, so keys already
    // waiting do not end it.
    pc.Push(27);
    pc.Push(27);
    phase.SetUp();
    while (phase.Frame()) {
    }
    EXPECT_EQ(phase.frames(), 1500) << "Esc pressed before the phase must not end it";
  }
  {
    glowdab::ShadeBobPhase phase(3, rig.tables, rig.bob, rig.palette);
    phase.SetUp();
    // Nine frames run first, then a space during the tenth and an Esc during the eleventh.
    // frames() counts the eleventh, which returns false.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(phase.Frame());
    pc.Push(' ');
    EXPECT_TRUE(phase.Frame()) << "a key other than Esc goes on";
    pc.Push(27);
    EXPECT_FALSE(phase.Frame()) << "Esc ends the phase after the current frame";
    EXPECT_EQ(phase.frames(), 11);
  }
}

// --- Roll-out ------------------------------------------------------------------

TEST(RollOut, PushesTheScreenDownAndEndsWithTheStartAtByte1536) {
  TestMachine m;
  graphics::OpenGraphics();
  // Every byte becomes non-zero (1..200), so any byte cleared by the roll-out can be told apart
  // from one left alone.
  for (int off = 0; off < 65536; ++off) Vram()[off] = static_cast<std::uint8_t>(1 + off % 200);
  // Free memory is taken before the call, to show afterwards that the roll-out's buffer went back
  // to the heap.
  const std::uint32_t free_before = dos::MemAvail();
  const std::int64_t t0 = pc::Pc().now();
  glowdab::RollOut();
  const std::uint16_t start = m.vga().crtc.StartAddress();
  // 200 rows × 80 = 16000, and 65536 − 16000 = 49536.
  EXPECT_EQ(start, 49536);  // 200 rows of 80 back from 0
  // The start address counts 4-byte units: 49536 × 4 = 198144, and 198144 mod 65536 = 1536.
  EXPECT_EQ(start * 4 % 65536, 1536);
  int wrong = 0;
  for (int off = 0; off < 65536; ++off)
    if (Vram()[off] != (off < 1536 ? 1 + off % 200 : 0)) ++wrong;
  EXPECT_EQ(wrong, 0) << "rows land from 65216 down to 1536; nothing else is written";
  EXPECT_EQ(dos::MemAvail(), free_before) << "the black frame goes back to the heap";
  // 200 rows × 3 ms = 0.6 s, and the machine clock counts in nanoseconds.
  EXPECT_GE(pc::Pc().now() - t0, 600'000'000) << "one row per 3 ms";

  // Static, so the frame buffer has static storage instead of sitting on the stack.
  static pc::Frame frame;
  pc::Scanout(m.vga(), 0, &frame);
  int lit = 0;
  for (int i = 0; i < 64000; ++i) lit += frame.pixels[i] != 0;
  EXPECT_EQ(lit, 0) << "the screen is black";
}

// What the monitor showed at each timer tick while a roll-out ran.
struct RollSnapshot {
  // rows is worked out from the start address: 0 gives 0 rows and 49536 gives 16000 / 80 = 200
  // rows.
  int rows;  // rows rolled in so far, from the start address
  std::vector<std::uint8_t> screen;
};
// Global because the timer hook is a plain function with no context; it is set only while a
// roll-out runs.
std::vector<RollSnapshot>* g_snapshots = nullptr;

void SnapshotTick() {
  static pc::Frame frame;
  const pc::Vga& vga = pc::Pc().vga();
  pc::Scanout(vga, 0, &frame);
  // The % 65536 maps start address 0 to 0 rows instead of 65536 / 80.
  const int rows = (65536 - vga.crtc.StartAddress()) % 65536 / 80;
  g_snapshots->push_back({rows, std::vector<std::uint8_t>(frame.pixels, frame.pixels + 64000)});
}

TEST(RollOut, BlackRowsComeInFromTheTopAndPushThePictureDown) {
  TestMachine m;
  graphics::OpenGraphics();
  // Row y is filled with the value 1 + y, so each row can be identified in a snapshot.
  for (int y = 0; y < 200; ++y) std::memset(Vram() + y * 320, 1 + y, 320);
  std::vector<RollSnapshot> snapshots;
  g_snapshots = &snapshots;
  // The previous hook is kept and put back after the roll-out.
  const dos::TickProc previous = dos::HookTimerTick(SnapshotTick);
  glowdab::RollOut();
  dos::UnhookTimerTick(previous);
  g_snapshots = nullptr;
  ASSERT_GE(snapshots.size(), 8u) << "about 11 ticks in 0.6 s";
  for (const RollSnapshot& s : snapshots) {
    ASSERT_LE(s.rows, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
      // After s.rows rows, the top s.rows screen lines are black and screen line y shows picture
      // row y − s.rows, whose value is 1 + y − s.rows.
      const std::uint8_t want = y < s.rows ? 0 : static_cast<std::uint8_t>(1 + y - s.rows);
      // Every seventh column is sampled, which keeps the check short while still covering the
      // width.
      for (int x = 0; x < 320; x += 7) wrong += s.screen[y * 320 + x] != want;
    }
    EXPECT_EQ(wrong, 0) << "after " << s.rows << " rows";
  }
  EXPECT_GT(snapshots.back().rows, snapshots.front().rows);
}

// --- The program ------------------------------------------------------------------

TEST(GlowdabProgram, TooLittleMemoryEndsWithItsLineAndCode1) {
  // Through --memory: the heap is below 64000 bytes in all.
  const RunResult small = RunGlowdabExe({"--memory", "160"});
  // A heap of 160 is below the 64000 bytes the program needs, so it exits with code 1.
  EXPECT_EQ(small.code, 1);
  EXPECT_NE(small.out.find("Not enough memory to run !\n"), std::string::npos) << small.out;

  // Enough in all but not in one piece: only a fragmented heap shows it.
  TestMachine m(120000);
  void* low = dos::GetMem(60000);
  void* pin = dos::GetMem(8);
  dos::FreeMem(low, 60000);
  ASSERT_GE(dos::MemAvail(), 64000u);
  ASSERT_LT(dos::MaxAvail(), 64000u);
  testing::internal::CaptureStdout();
  // ExitCodeOf runs the program body and returns the code it exits with.
  const int code = TestMachine::ExitCodeOf([] { RunGlowdab(); });
  // The console copy is flushed before the captured stdout is read, so the message is included.
  dos::FlushConsoleCopy();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "Not Enough Memory to Run !\n");
  EXPECT_FALSE(m.vga().GraphicsMode()) << "the check comes before the graphics mode";
  // The pinning block goes back, so the test leaves the heap as it took it.
  dos::FreeMem(pin, 8);
}

TEST(GlowdabProgram, EscEndsOnlyThePhaseItIsPressedIn) {
  const ScratchDir scratch;
  const std::string dir = scratch.path();
  const std::string trace = dir + "/trace.jsonl";
  // Phases 1 and 2 end at 1 s and 2 s; two Escs at 3 s end phase 3, and the
  // second is thrown away when phase 4 starts.
  const RunResult run = RunGlowdabExe({"--trace", trace, "--keys", "1:esc 2:esc 3:esc 3:esc"});
  // Esc only ends phases; the program still exits with 0.
  EXPECT_EQ(run.code, 0) << run.out;
  const auto scenes = SceneTimes(trace);
  // All eight phases still appear in the trace, including those cut short by Esc.
  ASSERT_EQ(scenes.size(), 8u);
  const auto length = [&](int n) {
    const auto& s = scenes.at("ShadeBobs" + std::to_string(n));
    return s.second - s.first;
  };
  EXPECT_LT(length(3), 1.0);
  // 2000 × 0.003 = 6 s of frame delay at minimum.
  EXPECT_GE(length(4), 2000 * 0.003) << "phase 4 runs all its 2000 frames of at least Delay(3)";
  EXPECT_GE(length(8), 2000 * 0.003);
}

TEST(GlowdabProgram, PhaseLengthsFollowTheFrameLimitsAtThePeriodSpeed) {
  const ScratchDir scratch;
  const std::string dir = scratch.path();
  const std::string trace = dir + "/trace.jsonl";
  const RunResult run = RunGlowdabExe({"--trace", trace});
  EXPECT_EQ(run.code, 0) << run.out;
  const auto scenes = SceneTimes(trace);
  const int limits[] = {3000, 2000, 2000, 2000, 1500, 1700, 1500, 2000};
  for (int n = 1; n <= 8; ++n) {
    const auto& s = scenes.at("ShadeBobs" + std::to_string(n));
    // Seconds per frame. For phase 1 the bounds allow 3000 × 0.0031 = 9.3 s to 3000 × 0.005 = 15
    // s.
    const double per_frame = (s.second - s.first) / limits[n - 1];  // s
    // Delay(3), the path's sines in software Reals and the bob drawing of a
    // 66 MHz 486: 4 or 8 bobs a frame.
    EXPECT_GT(per_frame, 0.0031) << "phase " << n;
    EXPECT_LT(per_frame, 0.0050) << "phase " << n;
  }
}

TEST(GlowdabProgram, AMissingOrWrongPictureEndsWithTheReadersLine) {
  struct Case {
    bool star_present;
    wux::Variant star_variant;
    const char* line;
  };
  // The two wrong variants give the same type line; a missing file gives the not-found line.
  const Case cases[] = {
      {true, wux::Variant::k04, "STAR.WUX isn't WUX03 type !\n"},
      {true, wux::Variant::k01, "STAR.WUX isn't WUX03 type !\n"},
      {false, wux::Variant::k03, "STAR.WUX not found !\n"},
  };
  for (const Case& c : cases) {
    const ScratchDir scratch;
    const std::string dir = scratch.path();
    // A good PEACE.WUX is copied in, so only STAR.WUX differs between the cases.
    std::filesystem::copy_file(std::string(SHOW_DIR) + "/PEACE.WUX", dir + "/PEACE.WUX");
    if (c.star_present) {
      wux::Picture pic;
      std::string error;
      // A default Picture is written in the chosen variant; only its variant matters to the
      // reader's check.
      ASSERT_TRUE(wux::WriteFile(dir + "/STAR.WUX", pic, c.star_variant, &error)) << error;
    }
    // --dir points the program at the scratch directory, and --autoplay keeps the run short.
    const RunResult run = RunGlowdabExe({"--dir", dir, "--autoplay", "0.1"});
    EXPECT_EQ(run.code, 1) << c.line;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
  }
}

// --- The pictures ------------------------------------------------------------------

TEST(GlowdabPictures, AreWux03InColour0And128To255WithRoomForTheBobs) {
  for (const char* name : {"STAR.WUX", "PEACE.WUX"}) {
    std::ifstream f(std::string(SHOW_DIR) + "/" + name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 5u) << name;
    // The first five bytes must spell the WUX03 type.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "WUX03") << name;
    graphics::WuxMemorySource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    graphics::Palette palette{};
    std::vector<std::uint8_t> pixels(64000);
    const graphics::WuxDecoded d = graphics::DecodeWux03(source, palette, pixels.data());
    ASSERT_EQ(d.status, graphics::WuxStatus::kOk) << name;
    int background = 0, picture = 0, banned = 0;
    for (std::uint8_t p : pixels) {
      // Colour 0 is background, 128..255 are picture, and 1..127 must not appear.
      if (p == 0)
        ++background;
      else if (p >= 128)
        ++picture;
      else
        ++banned;
    }
    EXPECT_EQ(banned, 0) << name << ": colours 1..127 belong to the bobs";
    // More than half of the 64000 pixels must be background.
    EXPECT_GT(background, 32000) << name << ": the bobs need room";
    // More than a tenth of the pixels must be picture.
    EXPECT_GT(picture, 6400) << name << ": a picture, not an empty screen";
    EXPECT_EQ(palette[0] + palette[1] + palette[2], 0) << name << ": colour 0 is black";
    int bright = 0;
    // An entry counts as bright when its three components add up to more than 90.
    for (int i = 128; i < 256; ++i) bright += palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2] > 90;
    EXPECT_GT(bright, 20) << name << ": the picture's colours show";
  }
}

}  // namespace
