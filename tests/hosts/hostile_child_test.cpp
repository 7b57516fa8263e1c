// A child that writes what no PC can produce into the shared machine: the
// top process survives, the child is ended (or what it left is mended), one
// line says so, and the show goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/picture/png_writer.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::ScratchDir;

namespace {

// Both strings reach the run only as text: `fault` through the HOSTILE_FAULT environment variable,
// `said` as a substring searched for in standard error.
struct Case {
  const char* fault;  // the hostile child's command tail
  const char* said;   // what the one line on stderr must hold
};

// Runs the probe as a "hostile-parent" show with a fixed --seed, and with --dir set to the folder
// that holds the probe binary itself. The caller's host arguments are appended after these, and a
// run that lasts past 60 s is cut off.
RunResult RunHostileShow(const Case& c, const std::vector<std::string>& host_args, const fs::path& cwd) {
  std::vector<std::string> args = {HOSTPROBE_PATH, "--seed", "1", "--dir", fs::path(HOSTPROBE_PATH).parent_path().string()};
  args.insert(args.end(), host_args.begin(), host_args.end());
  return testing_support::RunProgram(
      args, {.cwd = cwd.string(), .env = {"HOSTPROBE_MODE=hostile-parent", std::string("HOSTILE_FAULT=") + c.fault},
             .timeout_ms = 60000});
}

// Counts newline characters, so one finished line of stderr counts as 1 and a line with no ending
// newline counts as 0.
long Lines(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

// Each case must end the same way: exit code 0, stdout exactly "parent done", and exactly one
// stderr line. That line holds "hostprobe: hostile ", the case's own text and "; the show goes
// on".
TEST(HostileChild, TheTopProcessEndsItOrMendsWhatItLeftAndTheShowGoesOn) {
  const Case cases[] = {
      // Frame packets: the host ends the child.
      {"size-16000x16000", "was ended: it wrote a frame no VGA can make (frame size 16000x16000)"},
      {"size-640x4000", "(frame size 640x4000)"},
      {"size-0x0", "(frame size 0x0)"},
      {"size-negative", "(frame size 65216x200)"},
      {"size-of-no-mode", "(frame size 320x400)"},
      {"time-backwards", "(frame 1 after frame "},
      {"time-far-forward", " long after frame "},
      {"time-not-the-frames", " at time 9223372036854775807 ns)"},
      {"speaker-count", "(speaker event count 4294967295)"},
      {"speaker-time", "(speaker event at time -9223372036854775808)"},
      {"palette-component", "(palette entry 100 component 200)"},
      {"module-path", "(a module path without an end)"},
      {"flag-byte", "(register snapshot flag 7)"},
      // State left behind: the parent mends it.
      {"keyboard-indices", "left the machine in a state no PC can be in (keyboard buffer at 1000000 holding 70000); mended"},
      {"clock-backwards", "(clock at -5)"},
      {"retrace-count", "(retrace count "},
      {"speaker-pending", "(speaker event count 1000000000)"},
      {"scene-log", "(scene log count 1000000000)"},
      {"dac-position", "(the VGA's internal state)"},
      {"text-cursor", "(text cursor in column 0 row 200)"},
      {"setup", "(the machine's setup)"},
  };
  // All cases share one scratch folder but write frames into a subfolder named after the fault, so
  // no run finds another run's frames.
  const ScratchDir scratch;
  for (const Case& c : cases) {
    const fs::path frames = fs::path(scratch.path()) / c.fault;
    const RunResult r = RunHostileShow(c, {"--headless", "--frames", frames.string()}, scratch.path());
    EXPECT_EQ(r.code, 0) << c.fault << ": " << r.err;
    EXPECT_EQ(r.out, "parent done\n") << c.fault;
    EXPECT_EQ(Lines(r.err), 1) << c.fault << ": " << r.err;
    EXPECT_NE(r.err.find(std::string("hostprobe: hostile ")), std::string::npos) << c.fault << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.fault << ": " << r.err;
    EXPECT_NE(r.err.find("; the show goes on"), std::string::npos) << c.fault << ": " << r.err;
    // The parent's own scene after the child reached the frames: all red.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(frames)) names.push_back(e.path().filename().string());
    ASSERT_FALSE(names.empty()) << c.fault;
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels, palette;
    std::string error;
    // Frame file names are zero-padded numbers, so the largest name is the last frame written.
    // Only its first and last pixel indices are checked.
    ASSERT_TRUE(png::ReadIndexed((frames / *std::max_element(names.begin(), names.end())).string(), &w, &h, &pixels,
                                 &palette, &error))
        << c.fault << ": " << error;
    EXPECT_EQ(pixels.front(), 1) << c.fault;
    EXPECT_EQ(pixels.back(), 1) << c.fault;
  }
}

// The two faults whose values would ask for an enormous span or count of sound are replayed while
// recording at 320x240. The run must still exit 0, report the fault, and leave an mp4 larger than
// 1000 bytes.
TEST(HostileChild, ARecordingSurvivesFramesThatWouldAskForEndlessSound) {
  const ScratchDir scratch;
  for (const Case& c : {Case{"time-far-forward", " long after frame "}, Case{"speaker-count", "(speaker event count"}}) {
    const fs::path mp4 = fs::path(scratch.path()) / (std::string(c.fault) + ".mp4");
    const RunResult r = RunHostileShow(c, {"--record", mp4.string(), "--record-size", "320x240"}, scratch.path());
    EXPECT_EQ(r.code, 0) << c.fault << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.fault << ": " << r.err;
    EXPECT_GT(fs::file_size(mp4), 1000u) << c.fault;
  }
}

TEST(HostileChild, ALockLeftHeldDoesNotStopTheParent) {
  const ScratchDir scratch;
  // `said` is empty and stderr is never checked. The test only requires that the parent finishes
  // within the timeout and prints "parent done".
  const RunResult r = RunHostileShow({"lock-held", ""}, {"--headless"}, scratch.path());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "parent done\n");
}

}  // namespace

namespace {

// Each case puts a different file named "hostprobe", or none, into a fresh show folder. The parent
// must still exit 0 with one stderr line about that child.
TEST(ChildEnds, AChildTheShowGoesOnWithoutGetsOneLine) {
  struct Child {
    const char* name;
    const char* content;  // of the file "hostprobe" in the show's folder; nullptr: none
    bool executable;
    const char* said;
  };
  const Child children[] = {
      {"missing", nullptr, false, "hostprobe: HOSTPROBE.EXE skipped: "},
      {"not executable", "#!/bin/sh\n", false, "Permission denied; the show goes on"},
      {"not a program", "\x7f" "ELF nonsense", true, "HOSTPROBE.EXE could not be started: Exec format error"},
      {"crashing", "#!/bin/sh\nkill -SEGV $$\n", true, "hostprobe: hostprobe crashed (Segmentation fault)"},
  };
  for (const Child& c : children) {
    const ScratchDir scratch;
    const fs::path show = fs::path(scratch.path()) / "show";
    fs::create_directories(show);
    if (c.content) {
      std::FILE* f = std::fopen((show / "hostprobe").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(c.content, f);
      std::fclose(f);
      // A non-executable file gets owner read only, so starting it fails with "Permission denied".
      fs::permissions(show / "hostprobe", c.executable ? fs::perms::owner_all : fs::perms::owner_read);
    }
    // Unlike RunHostileShow, no working directory or --seed is given. The show folder is passed
    // with --dir.
    const RunResult r = testing_support::RunProgram({HOSTPROBE_PATH, "--headless", "--dir", show.string()},
                                                    {.env = {"HOSTPROBE_MODE=parent"}, .timeout_ms = 60000});
    EXPECT_EQ(r.code, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, "parent done\n") << c.name;
    EXPECT_EQ(Lines(r.err), 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
  }
}

}  // namespace
