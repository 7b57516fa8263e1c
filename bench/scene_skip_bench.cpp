// Page Down's latency, scene by scene: the show held to the wall clock as the
// window runs it (seeded, no autoplay), Page Down pressed ten frames into
// each scene, and the wall time from the request to the next scene's first
// frame taken by the host (for the last scene: to the show's end). One line
// a scene, then the worst. Goal: at most 0.5 s each on an idle machine.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "hosts/launch/scene_restart.h"
#include "tests/support/show_in_process.h"

namespace {

double WallS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Begin {
  std::string name;
  std::int64_t time_ns;
};

std::vector<Begin> Begins(const pc::SceneLog& log) {
  std::vector<Begin> out;
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(log.count, pc::SceneLog::kCapacity); ++i)
    if (log.events[i].begin) out.push_back({log.events[i].name, log.events[i].time_ns});
  return out;
}

}  // namespace

int main() {
  testing_support::ShowSetup setup;
  setup.autoplay_s = 0;  // as the window: nobody presses but the bench
  setup.realtime = true;
  int pressed = -1;      // the begin (index) of the scene Page Down was pressed in; -1: none waiting
  int last_done = -1;
  double press_s = 0, worst = 0;
  std::string worst_scene;
  auto report = [&](const std::string& from, const std::string& to, double s) {
    std::printf("%-24s -> %-24s %7.3f s\n", from.c_str(), to.c_str(), s);
    std::fflush(stdout);
    if (s > worst) {
      worst = s;
      worst_scene = from;
    }
  };
  std::vector<Begin> begins;
  const int code = testing_support::RunShowInProcess(
      setup,
      [&](pc::ShowState& s, const pc::FramePacket& f) {
        begins = Begins(s.scenes);
        int now = -1;  // the scene this frame shows
        for (int i = 0; i < static_cast<int>(begins.size()); ++i)
          if (begins[i].time_ns < f.time_ns) now = i;
        if (pressed >= 0) {
          if (now > pressed) {
            report(begins[pressed].name, begins[now].name, WallS() - press_s);
            last_done = pressed;
            pressed = -1;
          }
          return;
        }
        if (now > last_done && f.number >= testing_support::FirstFrameAfter(begins[now].time_ns) + 10) {
          press_s = WallS();
          if (hosts::RequestNextScene(s) > 0) pressed = now;
        }
      },
      [&](pc::ShowState& s) { begins = Begins(s.scenes); });
  if (pressed >= 0) report(begins[pressed].name, "(end of the show)", WallS() - press_s);
  std::printf("worst: %.3f s (%s); exit code %d\n", worst, worst_scene.c_str(), code);
  return code;
}
