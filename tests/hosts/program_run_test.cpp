// Whole programs run as processes: the command line, determinism of a
// headless run, and the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ScratchDir;

namespace {

// Runs the testcard program with args, its path put first as the command itself.
RunResult RunTestcard(std::vector<std::string> args) {
  args.insert(args.begin(), TESTCARD_PATH);
  return testing_support::RunProgram(args);
}

TEST(CommandLine, BadOptionsGiveOneLineAndExitCode2) {
  // An unknown option, malformed values, an option missing its value and a stray argument each
  // must exit with code 2, exactly one line on stderr and nothing on stdout.
  const std::vector<std::vector<std::string>> bad_options = {
      {"--bogus"}, {"--speed", "fast"}, {"--seed", "-3"}, {"--memory", "9999"}, {"--autoplay", "0"},
      {"--keys", "x:esc"}, {"--frames"}, {"stray"}};
  for (const std::vector<std::string>& bad : bad_options) {
    const RunResult r = RunTestcard(bad);
    EXPECT_EQ(r.code, 2) << bad[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << bad[0] << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << bad[0];
  }
  // --help and --version both exit with code 0.
  EXPECT_EQ(RunTestcard({"--help"}).code, 0);
  EXPECT_EQ(RunTestcard({"--version"}).code, 0);
}

TEST(HeadlessRun, TwoRunsGiveIdenticalFramesAndTrace) {
  const ScratchDir scratch;
  const fs::path base = scratch.path();
  // Two runs with the same seed, each writing frames and trace into its own folder.
  for (const char* run : {"a", "b"}) {
    const fs::path dir = base / run;
    const RunResult r = RunTestcard(
        {"--headless", "--seed", "7", "--frames", (dir / "frames").string(), "--trace", (dir / "trace.jsonl").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Testcard done.\n");
  }
  std::size_t frames = 0;
  // Every frame file of run a must exist in run b under the same name with the same bytes.
  for (const auto& entry : fs::directory_iterator(base / "a" / "frames")) {
    const fs::path other = base / "b" / "frames" / entry.path().filename();
    ASSERT_TRUE(fs::exists(other)) << other;
    ASSERT_EQ(ReadFile(entry.path()), ReadFile(other)) << entry.path().filename();
    ++frames;
  }
  // More than 100 frames, so an empty or cut-short run cannot pass.
  EXPECT_GT(frames, 100u);
  const std::string trace = ReadFile(base / "a" / "trace.jsonl");
  EXPECT_EQ(trace, ReadFile(base / "b" / "trace.jsonl"));
  EXPECT_NE(trace.find("\"event\":\"scene_begin\",\"scene\":\"Testcard\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("\"event\":\"program_end\",\"code\":0"), std::string::npos) << trace;
}

TEST(HeadlessRun, AutoplayEndsAScenesWait) {
  const ScratchDir scratch;
  const std::string trace = scratch / "autoplay.jsonl";
  // With --autoplay the headless run must still exit with code 0, and its trace must record an
  // autoplay_key event.
  const RunResult r = RunTestcard({"--headless", "--autoplay", "0.2", "--trace", trace});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadFile(trace).find("\"event\":\"autoplay_key\""), std::string::npos);
}

}  // namespace
