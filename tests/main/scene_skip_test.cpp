// Page Down and jumps to a named scene: presses add up, a skip runs unseen
// to the begin it counts to, and the frames from there are a seeded run's
// given the same keys at the same virtual moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dos/keyboard.h"
#include "dos/program.h"
#include "hosts/launch/scene_restart.h"
#include "pc/machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/show_in_process.h"

namespace dos {
namespace {

using testing_support::FirstFrameAfter;
using testing_support::RunShowInProcess;
using testing_support::ShowSetup;

// The counting on a bare machine: scenes begun by hand, keys looked for by hand.
TEST(SceneSkip, PressesAddUpAndTheBeginThatEndsThemIsShown) {
  testing_support::TestMachine pc;
  pc::ShowState& s = pc.show();
  EXPECT_EQ(hosts::RequestNextScene(s), 1);  // between scenes: the next to begin
  EXPECT_EQ(hosts::RequestNextScene(s), 2);
  EXPECT_TRUE(s.link.unseen);
  hosts::SceneSkipProgress p = hosts::SceneSkipNow(s);
  EXPECT_TRUE(p.active);
  EXPECT_EQ(p.scenes_to_go, 2);
  EXPECT_EQ(p.heading, "");

  scene_trace::Begin("A");
  EXPECT_TRUE(s.link.unseen);
  p = hosts::SceneSkipNow(s);
  EXPECT_EQ(p.scenes_to_go, 1);
  EXPECT_EQ(p.passing, "A");
  // A scene passed gets one Esc at its first look, and only one.
  ASSERT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), kEsc);
  EXPECT_FALSE(KeyWaiting());
  scene_trace::End("A");

  scene_trace::Begin("B");
  EXPECT_FALSE(s.link.unseen) << "B is two presses on: shown";
  EXPECT_FALSE(hosts::SceneSkipNow(s).active);
  EXPECT_FALSE(KeyWaiting()) << "the scene shown gets no Esc";

  // A press while heading for a jump's scene moves one on from it.
  EXPECT_EQ(hosts::RequestSceneJump(s, "d"), hosts::SceneJump::kForward);
  EXPECT_EQ(hosts::RequestNextScene(s), 2);
  p = hosts::SceneSkipNow(s);
  EXPECT_EQ(p.heading, "d");
  EXPECT_EQ(p.scenes_to_go, 2);
  scene_trace::End("B");
  for (const char* passed : {"C", "D"}) {
    scene_trace::Begin(passed);
    EXPECT_TRUE(s.link.unseen) << passed;
    scene_trace::End(passed);
  }
  scene_trace::Begin("E");
  EXPECT_FALSE(s.link.unseen);

  // Backward: a scene begun already starts the show again there, under its own spelling.
  EXPECT_EQ(hosts::RequestSceneJump(s, "c"), hosts::SceneJump::kBackward);
  std::string again;
  ASSERT_TRUE(hosts::SceneRestartWanted(s, &again));
  EXPECT_EQ(again, "C");
  EXPECT_EQ(hosts::RequestNextScene(s), 0) << "the show is ending";
}

TEST(SceneSkip, APressInTheRunUpToSceneCountsFromThatScene) {
  testing_support::TestMachine pc;
  pc::ShowState& s = pc.show();
  std::snprintf(s.machine.config.start_scene, sizeof s.machine.config.start_scene, "B");
  s.link.unseen = true;
  EXPECT_EQ(hosts::SceneSkipNow(s).heading, "B");
  EXPECT_EQ(hosts::RequestNextScene(s), 2);  // B, then one on
  scene_trace::Begin("A");
  scene_trace::End("A");
  scene_trace::Begin("B");
  EXPECT_TRUE(s.link.unseen);
  scene_trace::End("B");
  EXPECT_FALSE(hosts::StartSceneMissed(s)) << "--scene's scene began";
  scene_trace::Begin("C");
  EXPECT_FALSE(s.link.unseen);

  // Never reached: the name has no scene. Past the last scene: a normal end.
  testing_support::TestMachine other;
  std::snprintf(other.state().config.start_scene, sizeof other.state().config.start_scene, "Nowhere");
  other.link().unseen = true;
  EXPECT_TRUE(hosts::StartSceneMissed(other.show()));
  EXPECT_EQ(hosts::RequestSceneJump(other.show(), "Elsewhere"), hosts::SceneJump::kForward);
  EXPECT_FALSE(hosts::StartSceneMissed(other.show())) << "a jump replaced it";
}

// ---- The whole show, seeded, with a host that presses.

std::uint64_t Hash(const pc::Frame& f) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  const std::uint8_t shape[5] = {static_cast<std::uint8_t>(f.width >> 8), static_cast<std::uint8_t>(f.width),
                                 static_cast<std::uint8_t>(f.height >> 8), static_cast<std::uint8_t>(f.height), f.border};
  mix(shape, sizeof shape);
  mix(f.palette, sizeof f.palette);
  mix(f.pixels, static_cast<std::size_t>(f.width) * f.height);
  return h;
}

struct ShowRun {
  int code = -1;
  std::vector<std::uint64_t> taken;             // frame numbers in the order taken
  std::map<std::uint64_t, std::uint64_t> hash;  // frame number -> picture
  std::size_t pressed_after = SIZE_MAX;         // index in `taken` of the frame the press came with
  std::vector<pc::SceneEvent> log;
  bool start_missed = false;  // StartSceneMissed once the show ended
  std::string trace;
};

std::int64_t BeginOf(const std::vector<pc::SceneEvent>& log, const std::string& name) {
  for (const pc::SceneEvent& e : log)
    if (e.begin && name == e.name) return e.time_ns;
  return -1;
}

std::int64_t BeginOf(const pc::SceneLog& log, const char* name) {
  for (std::uint32_t i = 0; i < log.count; ++i)
    if (log.events[i].begin && std::strcmp(log.events[i].name, name) == 0) return log.events[i].time_ns;
  return -1;
}

// `press` is called with each frame until it returns true; the show is
// stopped once frame `stop_at` has been taken (0: runs to its end).
ShowRun RunShow(ShowSetup setup, const std::function<bool(pc::ShowState&, const pc::FramePacket&)>& press,
                const std::uint64_t* stop_at, const std::string& trace_path) {
  ShowRun run;
  setup.trace_path = trace_path;
  run.code = RunShowInProcess(
      setup,
      [&](pc::ShowState& s, const pc::FramePacket& f) {
        run.taken.push_back(f.number);
        run.hash[f.number] = Hash(f.frame);
        if (run.pressed_after == SIZE_MAX && press && press(s, f)) run.pressed_after = run.taken.size() - 1;
        if (*stop_at && f.number >= *stop_at) s.link.quit = 99;
      },
      [&](pc::ShowState& s) {
        run.start_missed = hosts::StartSceneMissed(s);
        run.log.assign(s.scenes.events,
                       s.scenes.events + std::min<std::uint32_t>(s.scenes.count, pc::SceneLog::kCapacity));
      });
  std::ifstream in(trace_path);
  run.trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

// The skip's keys as a --keys script, at their exact moments (the trace's "ns").
std::string SkipKeys(const std::string& trace) {
  std::string keys;
  for (std::size_t at = trace.find("\"skip_key\""); at != std::string::npos; at = trace.find("\"skip_key\"", at + 1)) {
    const std::size_t ns = trace.find("\"ns\":", at);
    const long long t = std::stoll(trace.substr(ns + 5));
    char entry[48];
    std::snprintf(entry, sizeof entry, "%s%lld.%09lld:esc", keys.empty() ? "" : " ", t / 1000000000, t % 1000000000);
    keys += entry;
  }
  return keys;
}

// After the press, the frames already made (no more than the ring holds and
// the one being made) and then, with nothing between, `scene` from its first frame.
void ExpectShownFrom(const ShowRun& run, std::uint64_t first, const std::string& scene) {
  ASSERT_NE(run.pressed_after, SIZE_MAX) << "never pressed";
  const std::uint64_t pressed = run.taken[run.pressed_after];
  std::size_t i = run.pressed_after + 1;
  for (; i < run.taken.size() && run.taken[i] < first; ++i)
    EXPECT_LE(run.taken[i], pressed + pc::FrameRing::kSlots + 1)
        << "frame " << run.taken[i] << " was seen, before " << scene;
  ASSERT_LT(i, run.taken.size()) << scene << " was never shown";
  EXPECT_EQ(run.taken[i], first) << scene << " is not shown from its first frame";
}

// Frames [first, first + count) of both runs are the same pictures.
void ExpectSameFrames(const ShowRun& a, const ShowRun& b, std::uint64_t first, int count) {
  int compared = 0;
  for (std::uint64_t n = first; n < first + count; ++n) {
    const auto x = a.hash.find(n), y = b.hash.find(n);
    ASSERT_TRUE(x != a.hash.end() && y != b.hash.end()) << "frame " << n << " missing";
    EXPECT_EQ(x->second, y->second) << "frame " << n << " differs";
    ++compared;
  }
  EXPECT_EQ(compared, count);
}

class SceneSkipShow : public ::testing::Test {
 protected:
  // The seeded run the skip is held against: the same keys at the same moments, nobody pressing.
  ShowRun Reference(const ShowRun& skipped, std::uint64_t until) {
    ShowSetup reference;
    reference.keys = SkipKeys(skipped.trace);
    return RunShow(reference, nullptr, &until, scratch_ / "reference.jsonl");
  }

  testing_support::ScratchDir scratch_;
};

TEST_F(SceneSkipShow, PageDownInTheBootScreenReachesTheLogoWithoutPlayingTheScreenOut) {
  const std::uint64_t stop = 2800;  // the logo is past frame 2540, 36 s in
  ShowRun run = RunShow(
      {}, [](pc::ShowState& s, const pc::FramePacket&) { return hosts::RequestNextScene(s) == 1; }, &stop,
      scratch_ / "skip.jsonl");
  ASSERT_EQ(run.taken[run.pressed_after], 0u) << "pressed with the first frame, in the boot screen";
  const std::int64_t logo = BeginOf(run.log, "LogoSpin");
  ASSERT_GT(logo, 0);
  const std::uint64_t first = FirstFrameAfter(logo);
  ExpectShownFrom(run, first, "LogoSpin");
  EXPECT_LT(run.taken.size(), 300u) << "the boot screen was seen out";
  // The screen reads no keys: it was only run out, so the logo is the plain run's.
  EXPECT_EQ(SkipKeys(run.trace), "");
  const ShowRun plain = Reference(run, stop);
  EXPECT_EQ(FirstFrameAfter(BeginOf(plain.log, "LogoSpin")), first);
  ExpectSameFrames(run, plain, first, 140);
}

TEST_F(SceneSkipShow, ThreePressesInDragonScrollLandThreeScenesOnAsASeededRunWithThoseKeys) {
  std::vector<int> counts;
  const std::uint64_t none = 0;
  std::uint64_t stop = 0;
  ShowRun run = RunShow(
      {},
      [&](pc::ShowState& s, const pc::FramePacket& f) {
        const std::int64_t dragon = BeginOf(s.scenes, "DragonScroll");
        if (dragon < 0 || f.time_ns <= dragon) return false;
        for (int press = 0; press < 3; ++press) counts.push_back(hosts::RequestNextScene(s));
        return true;
      },
      &none, scratch_ / "skip.jsonl");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
  // Three begins on in the running order.
  std::size_t dragon = 0;
  std::vector<std::string> order;
  for (const pc::SceneEvent& e : run.log)
    if (e.begin) order.push_back(e.name);
  while (dragon < order.size() && order[dragon] != "DragonScroll") ++dragon;
  ASSERT_LT(dragon + 3, order.size());
  const std::string target = order[dragon + 3];
  EXPECT_EQ(target, "Orblet2");  // kambrel --list-scenes --seed 1
  const std::uint64_t first = FirstFrameAfter(BeginOf(run.log, target));
  ExpectShownFrom(run, first, target);
  const std::string keys = SkipKeys(run.trace);
  EXPECT_NE(keys, "") << "no scene on the way was handed its Esc";
  stop = first + 140;
  const ShowRun reference = Reference(run, stop);
  EXPECT_EQ(FirstFrameAfter(BeginOf(reference.log, target)), first) << keys;
  ExpectSameFrames(run, reference, first, 140);
}

TEST_F(SceneSkipShow, AForwardJumpLandsOnTheChosenScene) {
  const std::uint64_t none = 0;
  hosts::SceneJump jump = hosts::SceneJump::kRefused;
  ShowRun run = RunShow(
      {},
      [&](pc::ShowState& s, const pc::FramePacket& f) {
        const std::int64_t logo = BeginOf(s.scenes, "LogoSpin");
        if (logo < 0 || f.time_ns <= logo) return false;
        jump = hosts::RequestSceneJump(s, "warpplasma");
        return true;
      },
      &none, scratch_ / "skip.jsonl");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(jump, hosts::SceneJump::kForward);
  const std::uint64_t first = FirstFrameAfter(BeginOf(run.log, "WarpPlasma"));
  ExpectShownFrom(run, first, "WarpPlasma");
  const ShowRun reference = Reference(run, first + 140);
  ExpectSameFrames(run, reference, first, 140);
}

TEST_F(SceneSkipShow, PageDownInTheLastSceneEndsTheShowAsItsOwnEndDoes) {
  const std::uint64_t none = 0;
  ShowSetup setup;
  setup.scene = "EndScroller";
  ShowRun run = RunShow(
      setup, [](pc::ShowState& s, const pc::FramePacket&) { return hosts::RequestNextScene(s) == 1; }, &none,
      scratch_ / "skip.jsonl");
  EXPECT_EQ(run.code, 0);
  EXPECT_FALSE(run.start_missed) << "the launcher would take it for a --scene with no such scene";
  ASSERT_NE(run.pressed_after, SIZE_MAX);
  EXPECT_LE(run.taken.size() - run.pressed_after - 1, static_cast<std::size_t>(pc::FrameRing::kSlots + 1))
      << "frames were seen after the last scene was skipped";
  EXPECT_NE(run.trace.find("\"scene_end\",\"scene\":\"EndScroller\""), std::string::npos);
}

}  // namespace
}  // namespace dos
