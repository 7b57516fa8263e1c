// The machine's clock, events, keyboard, heap, files and console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/clock.h"
#include "dos/console.h"
#include "dos/file.h"
#include "dos/heap.h"
#include "dos/keyboard.h"
#include "dos/ports.h"
#include "dos/process_context.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scratch_dir.h"

using testing_support::TestMachine;

namespace {

// Shared by both tick procedures below; each test that hooks one sets it back to 0 first, since
// neither procedure resets it.
int g_ticks = 0;
void CountTick() { ++g_ticks; }

TEST(Clock, BusyKeyboardPollSeesTimeMoveAndTicksArrive) {
  TestMachine m;
  g_ticks = 0;
  // HookTimerTick hands back the procedure it replaced, so the test can put it back with
  // UnhookTimerTick and later tests do not count ticks into this one.
  const dos::TickProc previous = dos::HookTimerTick(CountTick);
  const std::int64_t start = dos::VirtualNow();
  int polls = 0;
  // Nothing here but KeyWaiting polls, so ticks can only arrive if each poll moves virtual time;
  // the poll cap turns a stalled clock into a failure instead of a hang.
  while (g_ticks < 10) {
    ASSERT_FALSE(dos::KeyWaiting());
    ASSERT_LT(++polls, 10000000) << "time does not move";
  }
  dos::UnhookTimerTick(previous);
  const double seconds = static_cast<double>(dos::VirtualNow() - start) / 1e9;
  // Ten ticks at 18.2065 Hz take about 0.549 s, allowed to be 10 ms either way.
  EXPECT_NEAR(seconds, 10 / 18.2065, 0.01);
  // About 0.549 s at 70 frames a second is roughly 38 frames.
  EXPECT_GT(m.state().clock.frames, 35u);  // retraces came with it, 70 a second
}

TEST(Clock, RetraceIsSeenOnlyInItsWindowAt70Hz) {
  TestMachine m;
  int rising = 0;
  bool was = false;
  const std::int64_t start = dos::VirtualNow();
  while (dos::VirtualNow() - start < 1000000000) {
    // Bit 3 of port 0x3DA is the vertical retrace flag; only rising edges are counted, so a long
    // retrace window counts once, and the start phase allows 70 or 71.
    const bool in = dos::In(0x3DA) & 0x08;
    if (in && !was) ++rising;
    was = in;
  }
  EXPECT_GE(rising, 70);
  EXPECT_LE(rising, 71);
}

TEST(Clock, DelayIsExactVirtualTime) {
  TestMachine m;
  const std::int64_t start = dos::VirtualNow();
  // Delay takes milliseconds, and virtual time moves by exactly that: 2500 ms is 2,500,000,000 ns.
  dos::Delay(2500);
  EXPECT_EQ(dos::VirtualNow() - start, 2500000000);
}

int g_depth = 0, g_max_depth = 0;
// g_depth rises above 1 only if a tick starts while another is still inside its Delay.
void SlowFirstTick() {
  g_max_depth = std::max(g_max_depth, ++g_depth);
  if (g_ticks++ == 0) dos::Delay(120);  // two more ticks fall due meanwhile
  --g_depth;
}

TEST(Clock, TicksNeverNestAndNoneIsLost) {
  TestMachine m;
  g_ticks = 0;
  const dos::TickProc previous = dos::HookTimerTick(SlowFirstTick);
  dos::Delay(1000);
  dos::UnhookTimerTick(previous);
  EXPECT_EQ(g_max_depth, 1);
  // 1120 ms at 18.2065 Hz is about 20.4 ticks, so 20 have fallen due.
  EXPECT_EQ(g_ticks, 20);  // 1000 ms plus the 120 the first tick took, at 18.2065 Hz
}

TEST(Keyboard, ScriptedKeysArriveAtTheirTime) {
  TestMachine m;
  // Scripts are read when a machine starts; make a new one over the same state.
  std::snprintf(m.state().config.keys, sizeof m.state().config.keys, "0.5:esc 0.5:up 1:a");
  dos::DosSession session(&m.show(), "keys", 1000);
  EXPECT_FALSE(dos::KeyWaiting());
  dos::Delay(500);
  ASSERT_TRUE(dos::KeyWaiting());
  EXPECT_EQ(dos::ReadKey(), 27);
  // The up arrow arrives as two codes, 0 and then 72.
  EXPECT_EQ(dos::ReadKey(), 0);
  EXPECT_EQ(dos::ReadKey(), 72);
  EXPECT_FALSE(dos::KeyWaiting());
  EXPECT_EQ(dos::ReadKey(), 'a');  // waits for it
  EXPECT_GE(dos::VirtualNow(), 1000000000);
}

TEST(Keyboard, KeyScriptErrors) {
  std::vector<pc::ScriptedKey> keys;
  std::string error;
  // These cover a missing time, an unknown key name, a time that is not a number, a negative time
  // and times that go backwards.
  for (const char* bad : {"esc", "1:nokey", "x:esc", "-1:esc", "2:esc 1:esc"})
    EXPECT_FALSE(pc::ParseKeyScript(bad, &keys, &error)) << bad;
  EXPECT_TRUE(pc::ParseKeyScript(" 12.5:esc  30:space 31:F1 ", &keys, &error)) << error;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].time_ns, 12500000000);
  // A function key, like an arrow, gives 0 and then its scan code.
  EXPECT_EQ(keys[2].codes, (std::vector<std::uint8_t>{0, 59}));
}

TEST(Heap, FirstFitWithMergingAndTheTwoFreeSizes) {
  dos::DosHeap heap(1000);
  void* a = heap.TryTake(100);
  void* b = heap.TryTake(300);
  void* c = heap.TryTake(100);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(heap.TotalFree(), 1000u - 512u);  // 100 and 300 round up to 104 and 304
  heap.Give(b, 300);
  // Holes are b's 304 bytes and the 488 left at the end (1000 − 512), so 792 free in all.
  EXPECT_EQ(heap.LargestFree(), 488u);
  EXPECT_EQ(heap.TotalFree(), 792u);
  EXPECT_EQ(heap.TryTake(304), b);  // the first hole that fits
  heap.Give(a, 100);
  heap.Give(b, 300);  // merges with a's hole: 408 beside the 488 at the end
  EXPECT_EQ(heap.LargestFree(), 488u);
  // 408 + 488.
  EXPECT_EQ(heap.TotalFree(), 896u);
  heap.Give(c, 100);
  EXPECT_EQ(heap.LargestFree(), 1000u);
  // TryTake answers a request it cannot meet with null instead of ending the program.
  EXPECT_EQ(heap.TryTake(1001), nullptr);
}

TEST(Heap, ExhaustionEndsWithRunTimeError203) {
  // The second 64000-byte GetMem cannot fit in 70000 bytes.
  TestMachine m(70000);
  testing::internal::CaptureStdout();
  const int code = TestMachine::ExitCodeOf([] {
    dos::GetMem(64000);
    dos::GetMem(64000);
  });
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 203);
  // rfind at position 0 checks that the output starts with the message.
  EXPECT_EQ(out.rfind("Runtime error 203 at ", 0), 0u) << out;
  EXPECT_EQ(out.back(), '\n');
}

TEST(Files, ReadingPastTheEndIsRunTimeError100) {
  TestMachine m;
  const testing_support::ScratchDir scratch;
  const std::string path = scratch / "short.bin";
  std::ofstream(path) << "12345";
  dos::DosFile f;
  ASSERT_TRUE(f.Open(path));
  char buf[8];
  // Three of the five bytes are read; the next 3-byte read runs past the end.
  f.Read(buf, 3);
  testing::internal::CaptureStdout();
  EXPECT_EQ(TestMachine::ExitCodeOf([&] { f.Read(buf, 3); }), 100);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Runtime error 100 at "), std::string::npos);
  EXPECT_FALSE(f.Open(scratch / "missing.bin"));
}

// Data is read from regular files only: a FIFO would hold the program until
// someone wrote to it, a device or folder is no picture. Each opens as a
// missing file would (the program's own message follows), said on stderr.
TEST(Files, WhatIsNotARegularFileOpensAsMissingWithoutWaiting) {
  TestMachine m;
  const testing_support::ScratchDir scratch;
  testing_support::FifoGuard fifo(scratch / "FIFO.WUX");
  ASSERT_TRUE(fifo.made());
  std::filesystem::create_directory(scratch / "FOLDER.WUX");
  std::filesystem::create_symlink("/dev/zero", scratch / "ZERO.WUX");
  for (const char* name : {"FIFO.WUX", "FOLDER.WUX", "ZERO.WUX"}) {
    const std::string path = scratch / name;
    dos::DosFile f;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.Open(path)) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              dos::Process().program + ": " + path + " is not a regular file; not read\n");
    EXPECT_FALSE(f.is_open()) << name;
  }
  EXPECT_FALSE(fifo.released()) << "the open waited on the FIFO";
}

TEST(Console, WritesCellsWithTheAttributeAndCopiesLines) {
  TestMachine m;
  dos::TextBackground(1);
  // 135 is 128 (blink) plus 7, and background 1 adds 0x10, giving the attribute 0x97.
  dos::TextColor(135);  // light grey, blinking
  testing::internal::CaptureStdout();
  dos::ClrScr();
  dos::WriteLn("Hi");
  dos::Write("abc");
  // WhereX is 1-based and 4 after "abc", so this goes to column 2 and "Z" overwrites the 'b'.
  dos::GotoXY(dos::WhereX() - 2, dos::WhereY());
  dos::Write("Z");
  dos::FlushConsoleCopy();
  // The copy on stdout keeps the order of the writes, not the screen: "Z" follows "abc" here,
  // while on screen it stands in place of 'b'.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hi\nabcZ\n");
  EXPECT_EQ(m.vga().text.at(0, 0).ch, 'H');
  EXPECT_EQ(m.vga().text.at(0, 0).attr, 0x97);
  EXPECT_EQ(m.vga().text.at(1, 1).ch, 'Z');
  EXPECT_EQ(m.vga().text.at(2, 1).ch, 'c');
  EXPECT_EQ(dos::WhereX(), 3);
  EXPECT_EQ(dos::WhereY(), 2);
  // The hardware cursor is 0-based, row 1 times 80 plus column 2, which matches WhereX 3 and
  // WhereY 2.
  EXPECT_EQ(m.vga().crtc.CursorLocation(), 80 + 2);  // the hardware cursor follows
}

}  // namespace
