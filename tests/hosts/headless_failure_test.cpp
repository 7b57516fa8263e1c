// Headless runs whose output fails or is refused: the --frames folder rule,
// frames that cannot be written, a child that cannot use the machine, Ctrl-C
// with a child that no longer listens, and the command line's own errors.
// Each ends with one line naming the program and a non-zero exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/picture/png_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/small_disk.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

class HeadlessFailure : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(scratch_.path().empty()); }

  // Runs the probe headless in `mode` with `args`; exit code (-1 on a hang) and standard error.
  std::pair<int, std::string> RunProbe(const std::string& mode, std::vector<std::string> args) {
    args.insert(args.begin(), {HOSTPROBE_PATH, "--headless"});
    const RunResult r =
        RunProgram(args, {.cwd = scratch_.path(), .env = {"HOSTPROBE_MODE=" + mode}, .timeout_ms = 60000});
    return {r.timed_out ? -1 : r.code, r.err};
  }
  static int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }
  static std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir scratch_;
  const fs::path dir_{scratch_.path()};
};

TEST_F(HeadlessFailure, FramesOfTwoRunsNeverMixWithoutOverwrite) {
  const fs::path frames = dir_ / "frames";
  // "modes" runs 1.5 s and ends by itself.
  ASSERT_EQ(RunProbe("modes", {"--frames", frames.string()}).first, 0);
  const std::vector<std::string> first = Names(frames);
  ASSERT_GT(first.size(), 100u);
  const std::string first_frame = ReadFile((frames / first.front()).string());

  // A second run into the same folder is refused before it writes anything.
  const auto [code, err] = RunProbe("modes", {"--frames", frames.string()});
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_EQ(err.find("hostprobe: --frames: " + frames.string() + " already holds "), 0u) << err;
  EXPECT_NE(err.find("--overwrite"), std::string::npos) << err;
  EXPECT_EQ(Names(frames), first);

  // With --overwrite the old frames go first (one the new run would not
  // write, too); files that are not frames stay.
  for (const char* other : {"notes.txt", "1234567.png", "00001.png", "abcdef.png"}) std::ofstream(frames / other) << "x";
  std::ofstream(frames / "999999.png") << "stale";
  const auto [code2, err2] = RunProbe("modes", {"--overwrite", "--frames", frames.string()});
  EXPECT_EQ(code2, 0) << err2;
  std::vector<std::string> want = first;
  for (const char* other : {"notes.txt", "1234567.png", "00001.png", "abcdef.png"}) want.push_back(other);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Names(frames), want);
  EXPECT_EQ(ReadFile((frames / first.front()).string()), first_frame);  // the same run again: the same frame
}

TEST_F(HeadlessFailure, AFrameThatCannotBeWrittenEndsTheRunWithItsNameAndReason) {
  struct Case {
    const char* name;
    std::string frames;  // the --frames folder
    std::string says;    // in the one line
  };
  std::ofstream(dir_ / "afile") << "in the way";
  std::vector<Case> cases = {
      {"a file in the way", (dir_ / "afile" / "frames").string(),
       "hostprobe: --frames: cannot use " + (dir_ / "afile" / "frames").string() + ": " + std::strerror(ENOTDIR)},
  };
  const fs::path small = dir_ / "small";
  const testing_support::SmallDisk disk(small);
  if (disk.mounted()) cases.push_back({"full", (small / "frames").string(), std::strerror(ENOSPC)});
  for (const Case& c : cases) {
    // The bars wait for Esc forever: only the failure can end the run.
    const auto [code, err] = RunProbe("bars", {"--frames", c.frames});
    EXPECT_EQ(code, 2) << c.name << ": " << err;
    EXPECT_EQ(Lines(err), 1) << c.name << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(err.find("hostprobe: --frames: "), 0u) << c.name << ": " << err;
    if (!fs::is_directory(c.frames)) continue;
    // The line names the frame that failed, and every frame left is whole.
    const std::vector<std::string> left = Names(c.frames);
    ASSERT_FALSE(left.empty()) << c.name;
    char failed[32];
    std::snprintf(failed, sizeof failed, "/%06zu.png", left.size());
    EXPECT_NE(err.find(c.frames + failed), std::string::npos) << c.name << ": " << err;
    for (const std::string& name : left) {
      int w = 0, h = 0;
      std::vector<std::uint8_t> pixels, palette;
      std::string error;
      EXPECT_TRUE(png::ReadIndexed((fs::path(c.frames) / name).string(), &w, &h, &pixels, &palette, &error))
          << c.name << ": " << name << ": " << error;
    }
  }
}

TEST_F(HeadlessFailure, AChildThatCannotUseTheMachineIsReportedByItsParent) {
  // The child stands in for a program of another build: it is handed a
  // machine of another size, sealed as a parent's is, which the test
  // passes down to it through the parent.
  const int other_build = memfd_create("pc-machine", MFD_ALLOW_SEALING);
  ASSERT_GE(other_build, 0);
  ASSERT_EQ(ftruncate(other_build, 4096), 0);
  ASSERT_EQ(fcntl(other_build, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL), 0);
  const fs::path show = dir_ / "show";
  fs::create_directories(show);
  {
    std::ofstream f(show / "hostprobe");
    f << "#!/bin/sh\nexec '" << fs::canonical(HOSTPROBE_PATH).string() << "' --machine-fd=" << other_build
      << " --command-tail=bars\n";
  }
  fs::permissions(show / "hostprobe", fs::perms::owner_all);
  const auto [code, err] = RunProbe("parent", {"--dir", show.string()});
  close(other_build);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(Lines(err), 1) << err;
  EXPECT_NE(err.find("hostprobe: hostprobe could not use the machine handed to it"), std::string::npos) << err;
}

TEST_F(HeadlessFailure, SignalsEndAShowWithAChildThatNoLongerListensWithinASecond) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const std::string tag = RunTag();
    Process c({HOSTPROBE_PATH, "--headless", "--dir", fs::path(HOSTPROBE_PATH).parent_path().string()},
              {.cwd = dir_.string(), .env = {"HOSTPROBE_MODE=stubborn-parent", tag}});
    const std::string probe = fs::canonical(HOSTPROBE_PATH).string();
    ASSERT_TRUE(WaitForProcesses(probe, tag, 2, 10000));
    usleep(200000);
    c.SignalGroup(signal);  // as the terminal does: the show's process group
    const std::int64_t sent = NowMs();
    const auto code = c.Wait(3000);
    const std::int64_t took = NowMs() - sent;
    ASSERT_TRUE(code.has_value()) << "signal " << signal << ": the show did not end";  // its Process kills it
    EXPECT_EQ(*code, 128 + signal);
    EXPECT_LT(took, 1000) << "signal " << signal;
    for (int i = 0; i < 100 && !ProcessesOf(probe, tag).empty(); ++i) usleep(10000);  // a killed child is reaped by init
    EXPECT_TRUE(ProcessesOf(probe, tag).empty()) << "signal " << signal << " left a process behind";
  }
}

TEST_F(HeadlessFailure, CommandLineErrorsNameTheProgramAndTheReason) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  std::ofstream(dir_ / "afile") << "in the way";
  const std::vector<Case> cases = {
      {{"--autoplay", "1e7"}, "hostprobe: --autoplay: expected a number of seconds from 0.1 to 1000000, got \"1e7\""},
      {{"--keys", std::string(2100, ' ') + "1:esc"}, "hostprobe: --keys: value too long (at most 2047 characters)"},
      {{"--trace", (dir_ / "afile" / "t.jsonl").string()},
       "hostprobe: --trace: cannot write " + (dir_ / "afile" / "t.jsonl").string() + ": " + std::strerror(ENOTDIR)},
  };
  for (const Case& c : cases) {
    const auto [code, err] = RunProbe("modes", c.args);
    EXPECT_EQ(code, 2) << c.args.front();
    EXPECT_EQ(Lines(err), 1) << err;
    EXPECT_EQ(err.find(c.says), 0u) << err;
  }
}

}  // namespace
