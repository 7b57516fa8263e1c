// Plays each picture scene on an in-process machine and writes what the
// screen shows at chosen timer ticks as PNGs, for looking at by eye.
//   picture_scenes_shots OUTDIR [scene]
#include <cstdio>
#include <set>
#include <string>

#include "main/dragon_scroll.h"
#include "main/picture_roll.h"
#include "main/warp_scenes.h"
#include "dos/program.h"
#include "hosts/picture/png_writer.h"
#include "tests/support/scene_harness.h"

namespace {

struct Shot {
  const char* name;
  void (*play)();             // the scenes that are not warps
  const warp::Config* warp;  // warps run through their class, to count frames
  int esc_tick;               // Esc is pressed at this tick
  std::set<int> shot_ticks;   // screens written at these ticks
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: picture_scenes_shots OUTDIR [scene]\n");
    return 2;
  }
  const std::string out = argv[1];
  const Shot shots[] = {
      {"WarpFull", nullptr, &warp::kWarpFull, 80, {10, 36, 50, 60, 70, 85, 92}},
      {"WarpAlternate", nullptr, &warp::kWarpAlternate, 80, {40, 60}},
      {"WarpInterlaced", nullptr, &warp::kWarpInterlaced, 80, {40, 60}},
      {"WarpPlasma", nullptr, &warp::kWarpPlasma, 80, {40, 50, 60, 70}},
      {"WarpCoarse", nullptr, &warp::kWarpCoarse, 80, {40, 60, 70, 90, 100}},
      {"DragonScroll",
       [] { dos::PlayScene<dragon::DragonScene>("DragonScroll"); },
       nullptr,
       100,
       {40, 60, 70, 80, 90, 100, 120, 150, 180}},
      {"PictureRoll",
       [] { dos::PlayScene<roll::RollScene>("PictureRoll"); },
       nullptr,
       60,
       {5, 10, 15, 20, 30, 40, 50, 70, 90, 110}},
  };
  for (const Shot& s : shots) {
    if (argc > 2 && s.name != std::string(argv[2])) continue;
    picture_scenes_test::SceneMachine m;
    m.Watch([&](int tick) {
      if (tick == s.esc_tick) m.Press(27);
      if (!s.shot_ticks.count(tick)) return;
      auto frame = m.Shown();
      char path[512];
      std::snprintf(path, sizeof path, "%s/%s_%03d.png", out.c_str(), s.name, tick);
      std::string error;
      if (!png::WriteIndexed(path, frame->width, frame->height, frame->pixels, frame->palette, &error))
        std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    });
    const std::int64_t begin = dos::VirtualNow();
    if (s.warp) {
      warp::WarpScene scene(*s.warp);
      scene.Run();
      const auto& f = scene.loop_frames();
      std::printf("%s: frames opening %d, main %d, closing %d; %.1f frames a virtual second\n", s.name, f.opening,
                  f.main, f.closing, (f.opening + f.main + f.closing) / ((dos::VirtualNow() - begin) / 1e9));
    } else {
      s.play();
    }
    std::printf("%s: %.2f s virtual, %d ticks\n", s.name, (dos::VirtualNow() - begin) / 1e9,
                picture_scenes_test::SceneMachine::ticks());
  }
  return 0;
}
