// Whole programs run as processes: the command line, determinism of a
// headless run, and the trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct RunResult {
  int code;
  std::string out, err;
};

RunResult RunCommand(const std::string& args) {
  // ctest runs tests side by side: every run gets files of its own.
  static int serial = 0;
  const std::string stem = testing::TempDir() + "/run-" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  const std::string out = stem + ".out", err = stem + ".err";
  const std::string cmd = std::string(TESTCARD_PATH) + " " + args + " >" + out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  auto slurp = [](const std::string& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(CommandLine, BadOptionsGiveOneLineAndExitCode2) {
  for (const char* bad : {"--bogus", "--speed fast", "--seed -3", "--memory 9999", "--autoplay 0",
                          "--keys 'x:esc'", "--frames", "stray"}) {
    const RunResult r = RunCommand(bad);
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << bad << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << bad;
  }
  EXPECT_EQ(RunCommand("--help").code, 0);
  EXPECT_EQ(RunCommand("--version").code, 0);
}

TEST(HeadlessRun, TwoRunsGiveIdenticalFramesAndTrace) {
  const fs::path base = fs::path(testing::TempDir()) / "determinism";
  fs::remove_all(base);
  for (const char* run : {"a", "b"}) {
    const fs::path dir = base / run;
    const RunResult r = RunCommand("--headless --seed 7 --frames " + (dir / "frames").string() + " --trace " +
                             (dir / "trace.jsonl").string());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Testcard done.\n");
  }
  std::size_t frames = 0;
  for (const auto& entry : fs::directory_iterator(base / "a" / "frames")) {
    const fs::path other = base / "b" / "frames" / entry.path().filename();
    ASSERT_TRUE(fs::exists(other)) << other;
    ASSERT_EQ(Slurp(entry.path()), Slurp(other)) << entry.path().filename();
    ++frames;
  }
  EXPECT_GT(frames, 100u);
  const std::string trace = Slurp(base / "a" / "trace.jsonl");
  EXPECT_EQ(trace, Slurp(base / "b" / "trace.jsonl"));
  EXPECT_NE(trace.find("\"event\":\"scene_begin\",\"scene\":\"Testcard\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("\"event\":\"program_end\",\"code\":0"), std::string::npos) << trace;
}

TEST(HeadlessRun, AutoplayEndsAScenesWait) {
  const fs::path trace = fs::path(testing::TempDir()) / "autoplay.jsonl";
  fs::remove(trace);
  const RunResult r = RunCommand("--headless --autoplay 0.2 --trace " + trace.string());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Slurp(trace).find("\"event\":\"autoplay_key\""), std::string::npos);
}

}  // namespace
