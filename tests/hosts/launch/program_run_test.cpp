// Whole programs run as processes: the command line, determinism of a
// headless run, and the trace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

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

// Runs the testcard program with the given arguments.
RunResult RunTestcard(std::vector<std::string> args) {
  args.insert(args.begin(), TESTCARD_PATH);
  return testing_support::RunProgram(args);
}

// Every refusal exits with 2, writes exactly one line to standard error and nothing to standard
// output.
TEST(CommandLine, BadOptionsGiveOneLineAndExitCode2) {
  const std::vector<std::vector<std::string>> bad_options = {
      {"--bogus"}, {"--speed", "fast"}, {"--seed", "-3"}, {"--memory", "9999"}, {"--autoplay", "0"},
      {"--autoplay", "1e-5"}, {"--keys", "x:esc"}, {"--frames"}, {"stray"}, {"--frames", ""}, {"--trace", ""},
      {"--record", ""}, {"--dir", ""}, {"--screenshot-dir", ""}, {"--machine-fd=abc"}};
  for (const std::vector<std::string>& bad : bad_options) {
    const RunResult r = RunTestcard(bad);
    EXPECT_EQ(r.code, 2) << bad[0];
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << bad[0] << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << bad[0];
  }
  // --help and --version are not refusals and exit with 0.
  EXPECT_EQ(RunTestcard({"--help"}).code, 0);
  EXPECT_EQ(RunTestcard({"--version"}).code, 0);
}

// Every refusal is one line on standard error, before any output, window or
// recording: no display is set, so a run that got as far as choosing its
// host would say so and record itself.
TEST(CommandLine, EachRefusalIsItsOneLineAndNothingElse) {
  // A first headless run fills "held" with frames, so the later --frames cases that name it are
  // refused as already holding files.
  const ScratchDir scratch;
  const fs::path dir = scratch.path();
  const std::string held = (dir / "held").string();
  ASSERT_EQ(RunTestcard({"--headless", "--seed", "7", "--frames", held}).code, 0);
  struct Case {
    std::vector<std::string> args;
    std::string line;  // the line entire, or its start when it ends in "..."
  };
  for (const Case& c : std::vector<Case>{
           {{"--speed", "fast"}, "testcard: --speed: expected 486, pentium or max, got \"fast\" (see --help)"},
           {{"--record-size", "640x480"}, "testcard: --record-size needs --record FILE (see --help)"},
           {{"--record-rate", "60"}, "testcard: --record-rate needs --record FILE (see --help)"},
           {{"--headless", "--record-stall", "3"}, "testcard: --record-stall needs --record FILE (see --help)"},
           {{"--overwrite"}, "testcard: --overwrite needs --frames DIR (see --help)"},
           // An unknown scene, found out before the show is seen (no window, no console copy).
           {{"--scene", "Nope"}, "testcard: --scene: no scene \"Nope\" in this run; its scenes are \"Testcard\""},
           {{"--headless", "--scene", "Nope", "--seed", "3"},
            "testcard: --scene: no scene \"Nope\" in this run; its scenes are \"Testcard\""},
           // A refused --frames folder says only that, with a good scene or a bad one.
           {{"--frames", held, "--scene", "testcard"}, "testcard: --frames: " + held + " already holds ..."},
           {{"--frames", held}, "testcard: --frames: " + held + " already holds ..."},
           {{"--dir", (dir / "none").string(), "--scene", "Nope"},
            "testcard: cannot enter the show's directory " + (dir / "none").string() + ": ..."},
       }) {
    // The display variables are set empty, which counts as unset, and the working directory is the
    // scratch folder, so a run that went past its checks would choose no display and leave
    // testcard.mp4 there.
    const RunResult r = testing_support::RunProgram(
        [&] {
          std::vector<std::string> argv = {TESTCARD_PATH};
          argv.insert(argv.end(), c.args.begin(), c.args.end());
          return argv;
        }(),
        {.cwd = scratch.path(), .env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}, .timeout_ms = 30000});
    const std::string name = testing::PrintToString(c.args);
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_TRUE(r.out.empty()) << name << ": " << r.out;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << name << ": " << r.err;
    // A line ending in "..." is compared as a prefix, because the rest of it depends on the folder
    // or on the system's error text.
    if (c.line.ends_with("...")) {
      EXPECT_EQ(r.err.rfind(c.line.substr(0, c.line.size() - 3), 0), 0u) << name << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, c.line + "\n") << name;
    }
  }
  // No case got as far as recording.
  EXPECT_FALSE(fs::exists(dir / "testcard.mp4"));
}

TEST(CommandLine, HelpEndsWithTheWindowsKeys) {
  // Help goes to standard output with nothing on standard error.
  const RunResult r = RunTestcard({"--help"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_EQ(r.out.rfind("usage: testcard [options]\n", 0), 0u) << r.out;
  const std::size_t keys = r.out.find("\nKeys in the window:\n");
  ASSERT_NE(keys, std::string::npos) << r.out;
  // The last documented option is listed before the keys section, and F12 and the Pause, F5 lines
  // are inside it.
  EXPECT_LT(r.out.find("  --screenshot-dir DIR"), keys);
  EXPECT_NE(r.out.find("  F12 ", keys), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Pause, F5 ", keys), std::string::npos) << r.out;
}

// A good --scene run is the run from the scene on, its console copy included,
// after the check of the name that it makes first unseen.
TEST(CommandLine, AGoodSceneRunsAsBefore) {
  const ScratchDir scratch;
  const fs::path dir = scratch.path();
  // The lowercase "testcard" is accepted as the scene listed as "Testcard"; both runs use seed 7,
  // so their output and traces must match byte for byte.
  const RunResult full = RunTestcard({"--headless", "--seed", "7", "--trace", (dir / "a.jsonl").string()});
  const RunResult at =
      RunTestcard({"--headless", "--seed", "7", "--scene", "testcard", "--trace", (dir / "b.jsonl").string()});
  ASSERT_EQ(at.code, 0) << at.err;
  EXPECT_EQ(at.out, full.out);
  EXPECT_TRUE(at.err.empty()) << at.err;
  EXPECT_EQ(ReadFile(dir / "a.jsonl"), ReadFile(dir / "b.jsonl"));
}

TEST(CommandLine, AMachineFdThatNoParentHandedOverIsNamed) {
  // The parent's machine is a sealed memfd; a sealed one of another size
  // stands in for a parent of another build, which reports it itself.
  const int other_build = memfd_create("pc-machine", MFD_ALLOW_SEALING);  // inherited by the child
  // The descriptor is given a size and sealed against shrinking, growing and further seals, like
  // the parent's machine but with another size.
  ASSERT_GE(other_build, 0);
  ASSERT_EQ(ftruncate(other_build, 4096), 0);
  ASSERT_EQ(fcntl(other_build, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL), 0);
  struct Case {
    std::string fd;
    int lines;
  };
  // Not open, /dev/null and an unsealed memfd each get a one-line error; the sealed memfd of
  // another size gets no line.
  for (const Case& c : std::vector<Case>{
           {"999", 1},  // not open
           {"0", 1},    // /dev/null
           {"1", 1},    // the harness's output: a memfd, but unsealed
           {std::to_string(other_build), 0},
       }) {
    const RunResult r = RunTestcard({"--machine-fd", c.fd, "--command-tail", "x"});
    // Every case exits with 125, which is distinct from the exit code 2 of an option refusal.
    EXPECT_EQ(r.code, 125) << c.fd << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.lines) << c.fd << ": " << r.err;
    if (c.lines) {
      // The message must open with the program name and the descriptor number as given.
      EXPECT_EQ(r.err.find("testcard: --machine-fd: " + c.fd + " is not a machine"), 0u) << r.err;
    }
    EXPECT_TRUE(r.out.empty()) << c.fd << ": " << r.out;
  }
  close(other_build);
}

// Two runs with the same seed, each writing frames and a trace into its own folder.
TEST(HeadlessRun, TwoRunsGiveIdenticalFramesAndTrace) {
  const ScratchDir scratch;
  const fs::path base = scratch.path();
  for (const char* run : {"a", "b"}) {
    const fs::path dir = base / run;
    const RunResult r = RunTestcard(
        {"--headless", "--seed", "7", "--frames", (dir / "frames").string(), "--trace", (dir / "trace.jsonl").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // A headless run's only standard output is the show's closing line.
    EXPECT_EQ(r.out, "Testcard done.\n");
  }
  std::size_t frames = 0;
  // Each frame of run a must exist under the same name in run b with identical bytes.
  for (const auto& entry : fs::directory_iterator(base / "a" / "frames")) {
    const fs::path other = base / "b" / "frames" / entry.path().filename();
    ASSERT_TRUE(fs::exists(other)) << other;
    ASSERT_EQ(ReadFile(entry.path()), ReadFile(other)) << entry.path().filename();
    ++frames;
  }
  // More than 100 frames are required, so a run that stopped early cannot pass by having few files
  // to compare.
  EXPECT_GT(frames, 100u);
  const std::string trace = ReadFile(base / "a" / "trace.jsonl");
  EXPECT_EQ(trace, ReadFile(base / "b" / "trace.jsonl"));
  // The trace must hold the scene's begin event and a program end with code 0.
  EXPECT_NE(trace.find("\"event\":\"scene_begin\",\"scene\":\"Testcard\""), std::string::npos) << trace;
  EXPECT_NE(trace.find("\"event\":\"program_end\",\"code\":0"), std::string::npos) << trace;
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const std::string& png) {
  // Reads four bytes at the given offset as a big-endian 32-bit value.
  auto be32 = [&](std::size_t at) {
    return static_cast<int>(static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
                            static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
  };
  // Width and height are at offsets 16 and 20, after the 8-byte PNG signature and the IHDR chunk's
  // length and type; a string shorter than 24 bytes gives {0, 0}.
  return png.size() < 24 ? std::pair{0, 0} : std::pair{be32(16), be32(20)};
}

TEST(HeadlessRun, XrayGoesOnlyIntoItsOwnFiles) {
  const ScratchDir scratch;
  const fs::path base = scratch.path();
  for (const char* run : {"plain", "xray"}) {
    // Both runs use the same seed; only the second adds --xray.
    std::vector<std::string> args = {"--headless", "--seed", "7", "--frames", (base / run).string()};
    if (std::string(run) == "xray") args.push_back("--xray");
    const RunResult r = RunTestcard(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  std::size_t frames = 0, views = 0;
  for (const auto& entry : fs::directory_iterator(base / "xray")) {
    const std::string name = entry.path().filename().string();
    // An x-ray view is matched to the frame with the same six-digit number, for example
    // "000050-xray.png" to "000050.png".
    if (name.ends_with("-xray.png")) {
      ++views;
      EXPECT_TRUE(fs::exists(base / "xray" / (name.substr(0, 6) + ".png"))) << name;
      continue;
    }
    // Every file that is not an x-ray view must be byte-identical to the plain run's file of the
    // same name.
    const fs::path plain = base / "plain" / name;
    ASSERT_TRUE(fs::exists(plain)) << plain;
    ASSERT_EQ(ReadFile(entry.path()), ReadFile(plain)) << name;
    ++frames;
  }
  EXPECT_GT(frames, 100u);
  // One view per frame, and the plain folder holds exactly as many files as the x-ray folder has
  // frames, so --xray adds only its own files.
  EXPECT_EQ(views, frames);
  EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(base / "plain"), fs::directory_iterator())),
            frames);
  // The x-ray view of frame 50 is 1280x720.
  EXPECT_EQ(PngSize(ReadFile(base / "xray" / "000050-xray.png")), (std::pair{1280, 720}));

  // An earlier run's x-ray views count as its frames: refused, then replaced.
  const RunResult again = RunTestcard({"--headless", "--seed", "7", "--frames", (base / "xray").string()});
  // The folder already holds files, so without --overwrite the run is refused with exit code 2.
  EXPECT_EQ(again.code, 2) << again.err;
  const RunResult replaced =
      RunTestcard({"--headless", "--seed", "7", "--overwrite", "--frames", (base / "xray").string()});
  ASSERT_EQ(replaced.code, 0) << replaced.err;
  // The run without --xray writes no views, so after replacing the folder the earlier view is
  // gone.
  EXPECT_FALSE(fs::exists(base / "xray" / "000050-xray.png"));
}

TEST(HeadlessRun, AutoplayEndsAScenesWait) {
  const ScratchDir scratch;
  // The trace path is a string built from the scratch folder.
  const std::string trace = scratch / "autoplay.jsonl";
  // A short autoplay wait lets the headless run get past a scene that waits for a key; the trace
  // must record the key it pressed.
  const RunResult r = RunTestcard({"--headless", "--autoplay", "0.2", "--trace", trace});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadFile(trace).find("\"event\":\"autoplay_key\""), std::string::npos);
}

}  // namespace
