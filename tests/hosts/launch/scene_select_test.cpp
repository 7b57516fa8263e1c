// Scene select: the restart's command line, chapters from the scene log,
// the scene list, and --scene against a run seen from power-on.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "hosts/record/mp4_chapters.h"
#include "hosts/launch/scene_restart.h"
#include "pc/machine.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace hosts {
namespace {

std::vector<std::string> Restarted(std::vector<std::string> args, const std::string& scene) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return RestartArguments(static_cast<int>(argv.size()), argv.data(), scene);
}

TEST(SceneRestart, TheSameCommandLineAtTheScene) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(Restarted({"kambrel", "--seed", "3"}, "WarpFull"), (Args{"kambrel", "--seed", "3", "--scene=WarpFull"}));
  // A later --scene wins; the name goes whole, spaces and all.
  EXPECT_EQ(Restarted({"kambrel", "--scene", "A", "--scale=2"}, "TitleCard T1.WUX"),
            (Args{"kambrel", "--scene", "A", "--scale=2", "--scene=TitleCard T1.WUX"}));
  // Before a "--": after it nothing is an option.
  EXPECT_EQ(Restarted({"kambrel", "--headless", "--"}, "B"), (Args{"kambrel", "--headless", "--scene=B", "--"}));
  // No scene begun yet: from the start, an earlier --scene dropped.
  EXPECT_EQ(Restarted({"kambrel", "--scene", "A", "--seed=1", "--scene=C"}, ""), (Args{"kambrel", "--seed=1"}));
}

void Log(pc::SceneLog& log, std::int64_t time_ns, bool begin, const char* name) {
  pc::SceneEvent& e = log.events[log.count++];
  e = pc::SceneEvent{};
  e.time_ns = time_ns;
  e.begin = begin;
  std::snprintf(e.name, sizeof e.name, "%s", name);
}

TEST(Chapters, EachSceneFromItsFirstFrameInTheRecording) {
  auto log = std::make_unique<pc::SceneLog>();
  const std::int64_t r10 = pc::Machine::RetraceStart(10), r20 = pc::Machine::RetraceStart(20);
  Log(*log, r10 - 1, true, "A");     // first shown by frame 10
  Log(*log, r20, false, "A");        // at frame 20's retrace: frame 20 was taken before it
  Log(*log, r20 + 5, true, "B=1;#");  // never ended: to the end of the recording
  struct Case {
    std::uint64_t first, count;
    int rate;
    std::vector<Chapter> want;
  };
  for (const Case& c : std::vector<Case>{
           // From power-on at the machine's rate: frame n at n * 14.268 ms, rounded up.
           {0, 100, 0, {{"A", 143, 300}, {"B=1;#", 300, 1427}}},
           // Started at frame 15 (a --scene run): A from 0.
           {15, 50, 0, {{"A", 0, 86}, {"B=1;#", 86, 714}}},
           // At 60 fps: emulated frame 10 first shown by output frame ceil(10 * 60 / 70.086) = 9.
           {0, 100, 60, {{"A", 150, 300}, {"B=1;#", 300, 1434}}},
           // A recording that ends before B and one that starts after A.
           {0, 15, 0, {{"A", 143, 215}}},
           {21, 10, 0, {{"B=1;#", 0, 143}}},
       }) {
    const std::vector<Chapter> got = ChaptersFor(*log, c.first, c.count, c.rate);
    ASSERT_EQ(got.size(), c.want.size()) << c.first << " " << c.rate;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].title, c.want[i].title);
      EXPECT_EQ(got[i].start_ms, c.want[i].start_ms) << c.want[i].title << " from frame " << c.first;
      EXPECT_EQ(got[i].end_ms, c.want[i].end_ms) << c.want[i].title << " from frame " << c.first;
    }
  }
  // The metadata file escapes what FFMETADATA reads as syntax.
  EXPECT_EQ(FfmetadataText({{"B=1;#", 300, 1427}}),
            ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=300\nEND=1427\ntitle=B\\=1\\;\\#\n");
}

const std::string kKambrel = std::string(SHOW_DIR_PATH) + "/kambrel";

// Names of the frame files in `dir`, sorted.
std::vector<std::string> FrameFiles(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(dir, error)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The first frame after the trace's begin of `scene`: the frame a show started there opens with.
std::string FirstFrameOf(const std::string& trace, const std::string& scene) {
  const std::size_t at = trace.find("\"scene_begin\",\"scene\":\"" + scene + "\"");
  if (at == std::string::npos) return "";
  const std::size_t t = trace.rfind("{\"t\":", at);
  const auto begin_ns = static_cast<std::int64_t>(std::stod(trace.substr(t + 5)) * 1e9 + 0.5);
  std::uint64_t n = 0;
  while (pc::Machine::RetraceStart(n) <= begin_ns) ++n;
  char name[32];
  std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(n));
  return name;
}

// A scene in kambrel, one in a child program and the last one: from the
// scene on, every frame is the full run's, under the full run's number.
TEST(SceneSelect, FramesFromASceneAreTheFullRunsFrames) {
  ScratchDir scratch;
  const std::vector<std::string> seeded = {"--headless", "--seed", "7", "--autoplay", "3"};
  auto command = [&](std::vector<std::string> extra) {
    std::vector<std::string> argv = {kKambrel};
    argv.insert(argv.end(), seeded.begin(), seeded.end());
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  };
  Process full(command({"--frames", scratch / "full", "--trace", scratch / "full.jsonl"}));
  struct Scene {
    std::string name;
    std::unique_ptr<Process> run;
  };
  // Each stopped once it has written two seconds of frames (the last scene ends by itself).
  std::vector<Scene> scenes;
  for (const std::string name : {"WarpPlasma", "ShadeBobs3", "EndScroller"})
    scenes.push_back({name, std::make_unique<Process>(command({"--frames", scratch / name, "--scene", name}))});
  for (Scene& s : scenes) {
    const std::int64_t deadline = NowMs() + 60000;
    while (FrameFiles(scratch / s.name).size() < 141 && !s.run->Wait(0) && NowMs() < deadline) usleep(20000);
    s.run->Signal(SIGTERM);
    ASSERT_TRUE(s.run->Wait(10000).has_value()) << s.name;
  }
  ASSERT_EQ(full.Wait(120000), 0) << full.err();
  const std::string trace = ReadFile(scratch / "full.jsonl");
  for (Scene& s : scenes) {
    const std::vector<std::string> frames = FrameFiles(scratch / s.name);
    ASSERT_GE(frames.size(), 140u) << s.name << ": " << s.run->err();
    EXPECT_EQ(frames.front(), FirstFrameOf(trace, s.name)) << s.name;
    for (const std::string& f : frames) {
      const std::string mine = ReadFile(scratch / s.name + "/" + f);
      ASSERT_FALSE(mine.empty()) << s.name << " " << f;
      ASSERT_EQ(mine, ReadFile(scratch / "full" + "/" + f)) << s.name << " differs at " << f;
    }
  }
}

TEST(SceneSelect, AnUnknownSceneIsOneLineNamingTheScenes) {
  const RunResult r = RunProgram({kKambrel, "--headless", "--seed", "1", "--scene", "NoSuchScene"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("\"NoSuchScene\""), std::string::npos) << r.err;
  for (const char* name : {"\"BootScreen\"", "\"ShadeBobs3\"", "\"EndScroller\""})
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
}

TEST(SceneSelect, TheListGivesTheRunningOrderWithStartTimes) {
  const RunResult r = RunProgram({kKambrel, "--list-scenes", "--seed", "1", "--autoplay", "5"});
  ASSERT_EQ(r.code, 0) << r.err;
  // Only the list: the show's own console lines are not in it.
  EXPECT_EQ(r.out.find("MS-DOS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--seed 1 --autoplay 5"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    0.000  kambrel   BootScreen\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  283.482  finroll   EndScroller\n"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("ShadeBobs1"), r.out.find("ShadeBobs2"));
}

}  // namespace
}  // namespace hosts
