// The WUX readers on small hand-built files: the edge cases of the format,
// every failure line and exit code, the graphics mode each failure leaves,
// and that the readers stay inside the screen and give their heap back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/mode.h"
#include "graphics/picture.h"
#include "dos/heap.h"
#include "dos/ports.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wux_fixtures.h"

namespace {

using namespace wux_fixtures;
using graphics::Palette;
using testing_support::TestMachine;
using Reader = void (*)(Palette&, const std::string&);

constexpr std::uint32_t kPixels = 64000;
// Every one of the 65536 bytes starts as this value before a read, so any byte that still holds it
// afterwards was never written by the reader.
constexpr std::uint8_t kUntouched = 0xEE;  // video memory before a read

// Everything a test checks after one reader call, gathered before the next call changes the
// machine.
struct Outcome {
  int exit_code;      // -1: the reader returned
  std::string output; // what the program wrote
  bool graphics_on;   // mode after the call
};

// Runs `reader` on `path` in graphics mode with video memory set to kUntouched.
Outcome ReadWith(TestMachine& m, Reader reader, const std::string& path, Palette* palette) {
  // Graphics mode is opened before every call so the tests can see which readers end it on failure
  // and which keep it.
  graphics::OpenGraphics();
  // The whole 64K segment is filled after the mode is opened, so the sentinel is what the reader
  // finds.
  std::memset(dos::VideoMemory(), kUntouched, 65536);
  testing::internal::CaptureStdout();
  // The reader runs inside ExitCodeOf, so a reader that ends the program gives its exit code here
  // instead of ending the test.
  const int code = TestMachine::ExitCodeOf([&] { reader(*palette, path); });
  dos::FlushConsoleCopy();
  // The mode is read back from the machine's BIOS state after the call, not taken from the reader.
  return {code, testing::internal::GetCapturedStdout(), m.vga().bios.mode == dos::VideoMode::kGraphics320x200};
}

// Copies all 65536 bytes, including the 1536 past the 320x200 frame, so the tests can check the
// reader stayed inside the picture.
Bytes Screen() { return Bytes(dos::VideoMemory(), dos::VideoMemory() + 65536); }

// --- Pictures that load ------------------------------------------------------

struct LoadCase {
  const char* name;
  Reader own_reader;
  std::function<void(Bytes* file, Bytes* expected)> build;  // expected: 64000 pixels
};

// A base picture; the run cases paint runs over parts of it with WithRuns.
Bytes Pattern() {
  Bytes p(kPixels);
  for (std::uint32_t i = 0; i < kPixels; ++i) p[i] = Literal(i);
  return p;
}

// A WUX03 stream for `runs` over the picture `want` (runs hold equal pixels).
Bytes Stream03(const Bytes& want, const std::vector<RunEntry>& runs) {
  // Example: for runs {10,20} and {30,40}, the stream is pixels 0..9, then want[10], then nothing
  // between the runs because they touch, then want[30], then pixels 70..63999, for 63942 bytes in
  // all.
  Bytes s;
  std::uint32_t p = 0;
  for (const RunEntry& r : runs) {
    // The literals between the end of the previous run and this run's start. This is empty when
    // the runs touch. Runs must be sorted and must not overlap, or the iterator range would be
    // reversed.
    s.insert(s.end(), want.begin() + p, want.begin() + r.start);
    // One colour byte stands for the whole run. It is taken from `want`, so `want` must already
    // hold equal pixels there, which is what WithRuns ensures.
    s.push_back(want[r.start]);
    p = r.start + r.length;
  }
  s.insert(s.end(), want.begin() + p, want.end());
  return s;
}

// Takes `want` by value, so the caller's picture is left as it was and the painted copy is
// returned.
Bytes WithRuns(Bytes want, const std::vector<std::pair<RunEntry, std::uint8_t>>& runs) {
  for (const auto& [r, colour] : runs) std::memset(want.data() + r.start, colour, r.length);
  return want;
}

// 127-pixel runs of colour `c` from pixel `from` to the end.
void FillWithRuns(Bytes* packets, Bytes* want, std::uint32_t from, std::uint8_t c) {
  // Each packet byte 255 is a run of 255-128 = 127 pixels. From pixel 0 this gives 504 packets
  // covering 64008 pixels, so the last run relies on the reader cutting it at pixel 63999.
  for (std::uint32_t p = from; p < kPixels; p += 127) {
    packets->push_back(255);
    packets->push_back(c);
  }
  std::memset(want->data() + from, c, kPixels - from);
}

const std::vector<LoadCase>& LoadCases() {
  // Built once and shared by the parameterised suite, which keeps a reference to it.
  static const std::vector<LoadCase> cases = {
      {"wux01_bytes_after_the_picture_are_not_read", graphics::ReadWux01,
       [](Bytes* f, Bytes* want) {
         *want = Pattern();
         *f = Wux01(TestPalette(), *want);
         // Bytes after the WUX01 picture, including the start of a magic, must leave neither the
         // screen nor the palette changed.
         f->insert(f->end(), {1, 2, 3, 'W', 'U', 'X'});
       }},
      {"wux03_first_run_at_0_has_no_leading_literals", graphics::ReadWux03,
       [](Bytes* f, Bytes* want) {
         const std::vector<RunEntry> runs = {{0, 100}};
         *want = WithRuns(Pattern(), {{runs[0], 200}});
         const Bytes s = Stream03(*want, runs);
         // ASSERT works here because the lambda returns void; a failure stops building this case.
         ASSERT_EQ(s[0], 200);
         *f = Wux03(TestPalette(), runs, s);
       }},
      {"wux03_last_run_ending_at_63999_has_no_trailing_literals", graphics::ReadWux03,
       [](Bytes* f, Bytes* want) {
         // A run over pixels 63000..63999 leaves a stream of 63000 literals plus one colour byte,
         // 63001 bytes with nothing after it.
         const std::vector<RunEntry> runs = {{63000, 1000}};
         *want = WithRuns(Pattern(), {{runs[0], 9}});
         const Bytes s = Stream03(*want, runs);
         ASSERT_EQ(s.size(), 63001u);
         ASSERT_EQ(s.back(), 9);
         *f = Wux03(TestPalette(), runs, s);
       }},
      {"wux03_adjacent_runs_have_no_literals_between", graphics::ReadWux03,
       [](Bytes* f, Bytes* want) {
         const std::vector<RunEntry> runs = {{10, 20}, {30, 40}};
         *want = WithRuns(Pattern(), {{runs[0], 1}, {runs[1], 2}});
         *f = Wux03(TestPalette(), runs, Stream03(*want, runs));
       }},
      {"wux03_one_run_over_the_whole_picture", graphics::ReadWux03,
       [](Bytes* f, Bytes* want) {
         *want = Bytes(kPixels, 250);
         *f = Wux03(TestPalette(), {{0, kPixels}}, {250});
       }},
      {"wux03_run_of_length_0_takes_its_colour_byte_only", graphics::ReadWux03,
       [](Bytes* f, Bytes* want) {
         // The zero-length run at 15 sits between two runs. Its colour byte 99 is read but paints
         // nothing, so the stream is 10 literals, then 3, 99 and 4, then the literals from pixel
         // 20 on.
         const std::vector<RunEntry> runs = {{10, 5}, {15, 0}, {15, 5}};
         *want = WithRuns(Pattern(), {{runs[0], 3}, {runs[2], 4}});
         Bytes s(want->begin(), want->begin() + 10);
         s.insert(s.end(), {3, 99, 4});
         s.insert(s.end(), want->begin() + 20, want->end());
         *f = Wux03(TestPalette(), runs, s);
       }},
      {"wux03_decoding_stops_at_63999_and_reads_the_last_pixel_as_literal", graphics::ReadWux03,
       [](Bytes* f, Bytes* want) {
         // After the first run p is 63999, so the loop ends with one entry
         // left; its colour byte is read as the last literal pixel.
         const std::vector<RunEntry> runs = {{0, 63999}, {63999, 1}};
         *want = WithRuns(Pattern(), {{runs[0], 7}, {runs[1], 8}});
         *f = Wux03(TestPalette(), runs, {7, 8});
       }},
      {"wux04_run_byte_128_produces_no_pixel", graphics::ReadWux04,
       [](Bytes* f, Bytes* want) {
         *want = Bytes(kPixels);
         // 5 and 6 are literals. 128 is a run of length 0 whose colour 77 is consumed without a
         // pixel, so pixel 1 is 6.
         Bytes packets = {5, 128, 77, 6};
         (*want)[0] = 5;
         (*want)[1] = 6;
         FillWithRuns(&packets, want, 2, 3);
         *f = Wux04(TestPalette(), packets);
       }},
      {"wux04_runs_of_127_fill_with_504_runs_the_last_cut_after_119", graphics::ReadWux04,
       [](Bytes* f, Bytes* want) {
         Bytes packets;
         *want = Bytes(kPixels);
         // Colours cycle through i % 251 so that neighbouring runs differ and a run landing in the
         // wrong place shows up.
         for (std::uint32_t i = 0; i < 504; ++i) {
           packets.push_back(255);
           packets.push_back(static_cast<std::uint8_t>(i % 251));
           // The first 503 runs end at pixel 63881, leaving 64000 - 63881 = 119 pixels for the
           // last one.
           const std::uint32_t n = i < 503 ? 127 : 119;
           ASSERT_EQ(i * 127 + n <= kPixels, true);
           std::memset(want->data() + i * 127, static_cast<int>(i % 251), n);
         }
         ASSERT_EQ(503u * 127, 63881u);
         // With the screen already full, these bytes must never be decoded.
         packets.insert(packets.end(), {1, 2, 3});  // after the picture: not read
         *f = Wux04(TestPalette(), packets);
       }},
      {"wux04_colour_200_at_pixel_0_is_the_run_129_200", graphics::ReadWux04,
       [](Bytes* f, Bytes* want) {
         *want = Bytes(kPixels);
         // Byte 200 is 128 or more, so it can't be a literal. It has to be sent as the one-pixel
         // run 129 followed by colour 200.
         Bytes packets = {129, 200};
         (*want)[0] = 200;
         FillWithRuns(&packets, want, 1, 0);
         *f = Wux04(TestPalette(), packets);
       }},
      {"wux04_run_whose_two_bytes_lie_in_different_fills", graphics::ReadWux04,
       [](Bytes* f, Bytes* want) {
         // The run's length byte is the 4096th packet byte, its colour the 4097th.
         *want = Bytes(kPixels);
         Bytes packets;
         // 4095 literal packets fill pixels 0..4094 and use packet bytes 0..4094.
         for (std::uint32_t p = 0; p < 4095; ++p) {
           packets.push_back(Literal(p));
           (*want)[p] = Literal(p);
         }
         // Length byte 130 is a run of 2 pixels, so colour 200 covers pixels 4095 and 4096.
         packets.insert(packets.end(), {130, 200});
         (*want)[4095] = (*want)[4096] = 200;
         FillWithRuns(&packets, want, 4097, 17);
         *f = Wux04(TestPalette(), packets);
       }},
      {"wux04_run_over_the_end_is_cut_at_63999", graphics::ReadWux04,
       [](Bytes* f, Bytes* want) {
         *want = Pattern();
         // 63990 literal pixels, then byte 228 asks for a run of 100. Only pixels 63990..63999
         // remain, so only 10 are painted and video memory past the frame must stay untouched.
         Bytes packets(want->begin(), want->begin() + 63990);
         packets.insert(packets.end(), {128 + 100, 201});
         std::memset(want->data() + 63990, 201, 10);
         *f = Wux04(TestPalette(), packets);
       }},
  };
  return cases;
}

// Lets gtest print a case by its name instead of dumping the std::function and the raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadTest : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, DirectReaderAndDispatcherPutPaletteAndPixelsOnTheScreen) {
  const testing_support::ScratchDir scratch;
  Bytes file, want;
  GetParam().build(&file, &want);
  ASSERT_EQ(want.size(), kPixels);
  const std::string path = WriteBytes(scratch / GetParam().name, file);
  TestMachine m;
  // The cast gives the braced list one element type, so both the format's own reader and the
  // dispatcher run on the same file.
  for (Reader reader : {GetParam().own_reader, static_cast<Reader>(graphics::ReadPicture)}) {
    // Each reader gets a fresh zeroed palette, so the equality below proves that this call set it.
    Palette palette{};
    // Measured again before each reader, so a block lost by either reader shows up as a smaller
    // MaxAvail afterwards.
    const std::uint32_t heap_before = dos::MaxAvail();
    const Outcome out = ReadWith(m, reader, path, &palette);
    EXPECT_EQ(out.exit_code, -1) << out.output;
    EXPECT_EQ(out.output, "");
    EXPECT_TRUE(out.graphics_on);
    EXPECT_EQ(palette, TestPalette());
    const Bytes screen = Screen();
    // std::equal decides pass or fail; the loop below only reports the first differing pixel to
    // make the failure readable.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), screen.begin()));
    for (std::size_t p = 0; p < kPixels; ++p) {
      if (screen[p] != want[p]) {
        ADD_FAILURE() << "first wrong pixel " << p << ": " << int(screen[p]) << " instead of " << int(want[p]);
        break;
      }
    }
    // The 1536 bytes of video memory past the frame are not the picture's.
    EXPECT_EQ(Bytes(screen.begin() + kPixels, screen.end()), Bytes(65536 - kPixels, kUntouched));
    EXPECT_EQ(dos::MaxAvail(), heap_before);
  }
}

// Test names come from the case names, which must therefore stay unique and valid as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(EdgeCases, LoadTest, testing::ValuesIn(LoadCases()),
                         [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// --- Failures ----------------------------------------------------------------

struct FailCase {
  const char* name;
  Reader reader;
  bool missing;                 // no file at all
  std::function<Bytes()> file;  // otherwise its contents
  std::string line;             // "{}" stands for the file's name; a prefix when it ends in "*"
  // 100 goes with the runtime error line (kReadError); 1 goes with the readers' own lines.
  int exit_code;
  bool graphics_on_after;
};

Bytes Valid01() { return Wux01(TestPalette(), Pattern()); }
Bytes Valid03() {
  // With this two-entry table the pixel stream starts at byte 783. The first run is at pixel 100,
  // so a cut at 783+50 falls in the leading literals and one at 783+100 falls just before the
  // run's colour byte.
  const std::vector<RunEntry> runs = {{100, 50}, {1000, 10}};
  const Bytes want = WithRuns(Pattern(), {{runs[0], 1}, {runs[1], 2}});
  return Wux03(TestPalette(), runs, Stream03(want, runs));
}
Bytes Valid04() {
  Bytes packets, want(kPixels);
  FillWithRuns(&packets, &want, 0, 9);
  return Wux04(TestPalette(), packets);
}
// Truncates the file to its first n bytes to make it end early.
Bytes Cut(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}
// The pixel stream is a full 64000 zero bytes, so these files fail on their table, not on running
// out of data.
Bytes Table03(const std::vector<RunEntry>& runs, int data_offset = -1) {
  return Wux03(TestPalette(), runs, Bytes(kPixels, 0), data_offset);
}

const std::string kDispatch = "I/O error or File not WUX01,WUX03 or WUX04 !";
const std::string kReadError = "Runtime error 100 at *";
// The "{}" is replaced with the path that was passed to the reader.
const std::string kWrong03 = "{} isn't WUX03 type !";

const std::vector<FailCase>& FailCases() {
  static const std::vector<FailCase> cases = {
      // The dispatcher never ends the graphics mode.
      {"dispatcher_missing_file", graphics::ReadPicture, true, nullptr, kDispatch, 1, true},
      {"dispatcher_unknown_magic", graphics::ReadPicture, false, [] { Bytes b = Valid01(); b[4] = '2'; return b; },
       kDispatch, 1, true},
      {"dispatcher_magic_is_case_sensitive", graphics::ReadPicture, false,
       [] { Bytes b = Valid01(); b[0] = 'w'; return b; }, kDispatch, 1, true},
      {"dispatcher_file_ends_inside_the_magic", graphics::ReadPicture, false, [] { return Cut(Valid01(), 3); },
       kReadError, 100, true},
      // WUX01 and WUX03 end the graphics mode before their lines.
      {"wux01_missing_file", graphics::ReadWux01, true, nullptr, "{} not found !", 1, false},
      {"wux01_given_wux03", graphics::ReadWux01, false, Valid03, "{} isn't WUX01 type !", 1, false},
      {"wux01_ends_inside_the_palette", graphics::ReadWux01, false, [] { return Cut(Valid01(), 100); }, kReadError,
       100, true},
      {"wux01_ends_inside_the_pixels", graphics::ReadWux01, false, [] { return Cut(Valid01(), 64772); }, kReadError,
       100, true},
      {"wux03_missing_file", graphics::ReadWux03, true, nullptr, "{} not found !", 1, false},
      {"wux03_given_wux04", graphics::ReadWux03, false, Valid04, kWrong03, 1, false},
      {"wux03_ends_inside_the_magic", graphics::ReadWux03, false, [] { return Cut(Valid03(), 4); }, kReadError, 100,
       true},
      {"wux03_ends_inside_d", graphics::ReadWux03, false, [] { return Cut(Valid03(), 6); }, kReadError, 100, true},
      {"wux03_ends_inside_the_palette", graphics::ReadWux03, false, [] { return Cut(Valid03(), 700); }, kReadError,
       100, true},
      {"wux03_ends_inside_the_table", graphics::ReadWux03, false, [] { return Cut(Valid03(), 780); }, kReadError, 100,
       true},
      {"wux03_ends_inside_the_leading_literals", graphics::ReadWux03, false, [] { return Cut(Valid03(), 783 + 50); },
       kReadError, 100, true},
      {"wux03_ends_before_a_colour_byte", graphics::ReadWux03, false, [] { return Cut(Valid03(), 783 + 100); },
       kReadError, 100, true},
      {"wux03_ends_inside_the_trailing_literals", graphics::ReadWux03, false,
       [] { Bytes b = Valid03(); return Cut(b, b.size() - 1); }, kReadError, 100, true},
      {"wux03_empty_table", graphics::ReadWux03, false, [] { return Table03({}); }, kWrong03, 1, false},
      {"wux03_table_not_whole_entries", graphics::ReadWux03, false, [] { return Table03({{0, 5}}, 777); }, kWrong03, 1,
       false},
      {"wux03_data_offset_inside_the_palette", graphics::ReadWux03, false, [] { return Table03({{0, 5}}, 771); },
       kWrong03, 1, false},
      {"wux03_runs_out_of_order", graphics::ReadWux03, false, [] { return Table03({{100, 5}, {50, 5}}); }, kWrong03, 1,
       false},
      {"wux03_runs_overlapping", graphics::ReadWux03, false, [] { return Table03({{10, 10}, {19, 5}}); }, kWrong03, 1,
       false},
      {"wux03_run_beyond_the_picture", graphics::ReadWux03, false, [] { return Table03({{63990, 11}}); }, kWrong03, 1,
       false},
      {"wux03_run_starting_at_64000", graphics::ReadWux03, false, [] { return Table03({{10, 5}, {64000, 0}}); },
       kWrong03, 1, false},
      {"wux03_run_length_wrapping_past_64k", graphics::ReadWux03, false, [] { return Table03({{60000, 65535}}); },
       kWrong03, 1, false},
      // WUX04 keeps the graphics mode and names no file.
      {"wux04_missing_file", graphics::ReadWux04, true, nullptr, "File not found !", 1, true},
      {"wux04_given_wux01", graphics::ReadWux04, false, Valid01, "File isn't WUX04 type !", 1, true},
      {"wux04_ends_inside_the_magic", graphics::ReadWux04, false, [] { return Cut(Valid04(), 2); }, kReadError, 100,
       true},
      {"wux04_ends_inside_the_palette", graphics::ReadWux04, false, [] { return Cut(Valid04(), 772); }, kReadError,
       100, true},
  };
  return cases;
}

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FailTest : public testing::TestWithParam<FailCase> {};

TEST_P(FailTest, WritesItsLineAndExits) {
  const testing_support::ScratchDir scratch;
  const FailCase& c = GetParam();
  // A missing case uses a name in the scratch directory that is never written.
  const std::string path = c.missing ? scratch / c.name : WriteBytes(scratch / c.name, c.file());
  TestMachine m;
  Palette palette{};
  const std::uint32_t heap_before = dos::MaxAvail();
  const Outcome out = ReadWith(m, c.reader, path, &palette);
  EXPECT_EQ(out.exit_code, c.exit_code);
  std::string line = c.line;
  // Replaces only the first "{}".
  if (const auto at = line.find("{}"); at != std::string::npos) line.replace(at, 2, path);
  // A trailing '*' marks a prefix. The rest of the runtime error line is not compared, but it must
  // still be exactly one line.
  if (line.back() == '*') {
    line.pop_back();
    // rfind with position 0 can only match at the start, so this checks that the output begins
    // with the line.
    EXPECT_EQ(out.output.rfind(line, 0), 0u) << out.output;
    EXPECT_EQ(std::count(out.output.begin(), out.output.end(), '\n'), 1) << out.output;
  } else {
    EXPECT_EQ(out.output, line + "\n");
  }
  EXPECT_EQ(out.graphics_on, c.graphics_on_after);
  // Checked on every failure path, including the ones that end before the table is read.
  EXPECT_EQ(dos::MaxAvail(), heap_before) << "the run table was not given back";
  if (out.graphics_on) {  // (ending the mode clears video memory)
    const Bytes screen = Screen();
    EXPECT_EQ(Bytes(screen.begin() + kPixels, screen.end()), Bytes(65536 - kPixels, kUntouched));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, FailTest, testing::ValuesIn(FailCases()),
                         [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

// --- The run table and the heap ----------------------------------------------

// A table of 2000 entries (8000 bytes) needs a free block of 8000 bytes.
TEST(Wux03Memory, TableTakesTheLargestFreeBlockOrEndsWithNotEnoughMemory) {
  const testing_support::ScratchDir scratch;
  std::vector<RunEntry> runs;
  // One run every 32 pixels, so the 2000 runs end with the one at 63968..63977, inside the
  // picture.
  for (std::uint32_t i = 0; i < 2000; ++i) runs.push_back({i * 32, 10});
  Bytes want = Pattern();
  // Run i gets colour i % 256, so a run decoded in the wrong place changes the screen.
  for (const RunEntry& r : runs) std::memset(want.data() + r.start, static_cast<int>(r.start / 32 % 256), r.length);
  const std::string path = WriteBytes(scratch / "memory", Wux03(TestPalette(), runs, Stream03(want, runs)));
  {
    // A machine with exactly 8000 bytes free. The table fits, and the same 8000 bytes must be free
    // again after the read.
    TestMachine m(8000);
    Palette palette{};
    const Outcome out = ReadWith(m, graphics::ReadWux03, path, &palette);
    EXPECT_EQ(out.exit_code, -1) << out.output;
    EXPECT_TRUE(std::equal(want.begin(), want.end(), dos::VideoMemory()));
    EXPECT_EQ(dos::MaxAvail(), 8000u);
  }
  {
    // Eight bytes short of the table. The reader must end the mode, exit with 1 and take nothing
    // from the heap.
    TestMachine m(7992);
    Palette palette{};
    const Outcome out = ReadWith(m, graphics::ReadWux03, path, &palette);
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_EQ(out.output, "Not enough memory !\n");
    EXPECT_FALSE(out.graphics_on);
    EXPECT_EQ(dos::MaxAvail(), 7992u);
  }
}

// --- WUX04 streams that end early --------------------------------------------

TEST(Wux04EndsEarly, KeepsWhatWasDecodedAndLeavesTheRestOfTheScreen) {
  const testing_support::ScratchDir scratch;
  struct Case {
    const char* name;
    Bytes packets;
    // The pixels written before the packets run out; the reference decode below must reach exactly
    // this many.
    std::uint32_t decoded;  // pixels written
  } cases[] = {
      {"no_packets", {}, 0},
      {"after_literals", {1, 2, 3, 4}, 4},
      {"run_without_its_colour", {1, 2, 3, 200}, 3},
      {"after_a_run", {1, 130, 9}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteBytes(scratch / c.name, Wux04(TestPalette(), c.packets));
    TestMachine m;
    Palette palette{};
    const Outcome out = ReadWith(m, graphics::ReadWux04, path, &palette);
    EXPECT_EQ(out.exit_code, -1);
    EXPECT_EQ(out.output, "");
    EXPECT_EQ(palette, TestPalette());
    const Bytes screen = Screen();
    Bytes decoded;
    // This is the reference decoder: a byte below 128 is one literal pixel, and any other byte is
    // a run of byte-128 copies of the next byte. It stops once `decoded` pixels are made, so
    // "run_without_its_colour" never reads its missing colour byte.
    for (std::size_t i = 0; i < c.packets.size() && decoded.size() < c.decoded; ++i) {
      if (c.packets[i] < 128) {
        decoded.push_back(c.packets[i]);
      } else {
        decoded.insert(decoded.end(), c.packets[i] - 128u, c.packets[i + 1]);
        ++i;
      }
    }
    ASSERT_EQ(decoded.size(), c.decoded);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), screen.begin()));
    // Nothing past the last decoded pixel may change, up to the end of the 64K segment.
    EXPECT_TRUE(std::all_of(screen.begin() + c.decoded, screen.end(), [](std::uint8_t b) { return b == kUntouched; }));
  }
}

}  // namespace
