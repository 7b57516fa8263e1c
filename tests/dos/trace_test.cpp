// The trace writer: its JSON strings, and what a failing write does to a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "dos/clock.h"
#include "dos/session.h"
#include "dos/trace.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"

namespace {

TEST(TraceJson, StringsAreEscapedAndControlCharactersNeverPassRaw) {
  const struct {
    std::string text, json;
  } cases[] = {
      {"GLOWDAB.EXE", R"("GLOWDAB.EXE")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\SHOW)", R"("C:\\SHOW")"},
      {"tab\there", R"("tab\u0009here")"},
      {"line\nbreak\r", R"("line\u000abreak\u000d")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1f\x7f\xc3\xa9", "\"\\u001f\x7f\xc3\xa9\""},  // DEL and UTF-8 pass as they are
  };
  for (const auto& c : cases) EXPECT_EQ(dos::JsonString(c.text), c.json) << c.json;
}

TEST(TraceFailure, TraceOntoAFullDeviceEndsTheRunWithOneLineAndCode2) {
  testing_support::RunOptions merged;
  merged.merge_output = true;
  const testing_support::RunResult r = testing_support::RunHeadless(TESTCARD_PATH, {"--trace", "/dev/full"}, merged);
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "testcard: --trace /dev/full: No space left on device\n");
}

// A FIFO as the trace is a stream: its reader gets the run's lines as a file
// would, and the FIFO stays. Nothing may open and close it before the
// programs do (the reader would take that for the end, and the show would
// then wait for a reader that never comes).
TEST(TraceStream, AFifoAsTheTraceGetsTheWholeRun) {
  const testing_support::ScratchDir dir;
  const std::string file = dir / "trace.jsonl";
  ASSERT_EQ(testing_support::RunHeadless(TESTCARD_PATH, {"--trace", file}).code, 0);
  const std::string fifo = dir / "trace.fifo";
  testing_support::FifoGuard guard(fifo, std::chrono::seconds(60));  // frees the reader of a run that hung
  ASSERT_TRUE(guard.made());
  std::string got;
  std::thread reader([&] { got = testing_support::ReadFile(fifo); });
  testing_support::RunOptions options;
  options.timeout_ms = 30000;
  const testing_support::RunResult r = testing_support::RunHeadless(TESTCARD_PATH, {"--trace", fifo}, options);
  reader.join();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(got, testing_support::ReadFile(file));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

constexpr rlim_t kLimit = 300;  // bytes: a few lines, then one cut short

// In a child process: the file may not grow past `limit` bytes.
[[noreturn]] void FillTraceUntilItFails(const std::string& path, rlim_t limit_bytes) {
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of a signal
  const rlimit limit{limit_bytes, limit_bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
  auto show = std::make_unique<pc::ShowState>();
  pc::MachineState* state = &show->machine;
  std::snprintf(state->config.trace_path, sizeof state->config.trace_path, "%s", path.c_str());
  dos::DosSession session(show.get(), "cutter", 1000);
  for (int i = 0; i < 20 && !show->dos.trace_failed; ++i)
    dos::Trace("step", {{"i", i}, {"note", "filling the file up line by line"}});
  if (!show->dos.trace_failed) std::_Exit(10);
  dos::Trace("after");  // written nowhere, said nowhere
  try {
    dos::Charge(dos::Work::kBiosCall);
  } catch (const pc::ProgramExit& e) {
    std::fflush(stderr);
    std::_Exit(e.code);
  }
  std::_Exit(11);
}

// A file that stops growing part-way through a line (the disk filled up):
// the cut line is taken back out, the program ends with code 2 at its next
// step, and the error is said once.
TEST(TraceFailure, AWriteCutShortLeavesOnlyWholeLines) {
  const testing_support::ScratchDir dir;
  const std::string path = dir / "trace.jsonl";
  EXPECT_EXIT(FillTraceUntilItFails(path, kLimit), testing::ExitedWithCode(2), "^cutter: --trace .*/trace\\.jsonl: File too large\n$");
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  const std::string text = s.str();
  EXPECT_GT(text.size(), 0u);
  EXPECT_LE(text.size(), kLimit);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n') << "the file ends with a whole line";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
  }
}

}  // namespace
