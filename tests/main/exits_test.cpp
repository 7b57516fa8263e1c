// The scenes' ways out before they run: a missing picture and too small a
// heap end the program, and every frame taken is given back on the way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "main/dragon_scroll.h"
#include "main/picture_roll.h"
#include "main/warp_scenes.h"
#include "dos/heap.h"
#include "dos/program.h"
#include "tests/support/scene_harness.h"
#include "tests/support/scratch_dir.h"

namespace {

using picture_scenes_test::SceneMachine;

struct Scene {
  const char* name;
  void (*play)();
  const char* missing;  // the line its reader writes when the file is missing
};

constexpr const char* kDispatcher = "I/O error or File not WUX01,WUX03 or WUX04 !\n";
template <const warp::Config& member>
void PlayWarp() {
  dos::PlayScene<warp::WarpScene>(member.name, member);
}

const Scene kScenes[] = {
    {"WarpFull", PlayWarp<warp::kWarpFull>, kDispatcher},
    {"WarpAlternate", PlayWarp<warp::kWarpAlternate>, "KEP.WUX not found !\n"},
    {"WarpInterlaced", PlayWarp<warp::kWarpInterlaced>, "KEP.WUX not found !\n"},
    {"WarpPlasma", PlayWarp<warp::kWarpPlasma>, "PLASMA.WUX not found !\n"},
    {"WarpCoarse", PlayWarp<warp::kWarpCoarse>, "KEP3.WUX not found !\n"},
    {"DragonScroll", [] { dos::PlayScene<dragon::DragonScene>("DragonScroll"); }, kDispatcher},
    {"PictureRoll", [] { dos::PlayScene<roll::RollScene>("PictureRoll"); }, "File not found !\n"},
};

TEST(SceneExits, MissingPictureEndsWithCodeOneAndGivesTheFramesBack) {
  const testing_support::ScratchDir empty;
  for (const Scene& s : kScenes) {
    SceneMachine m;
    ASSERT_EQ(chdir(empty.path().c_str()), 0);  // an empty show directory; the machine goes back
    testing::internal::CaptureStdout();
    const int code = testing_support::TestMachine::ExitCodeOf(s.play);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 1) << s.name;
    EXPECT_EQ(said, s.missing) << s.name;
    EXPECT_EQ(dos::MaxAvail(), picture_scenes_test::kKambrelHeap) << s.name;
  }
}

TEST(SceneExits, TooSmallAHeapEndsWithRunTimeError203) {
  for (const Scene& s : kScenes) {
    SceneMachine m(100000);  // room for one frame, not two
    testing::internal::CaptureStdout();
    const int code = testing_support::TestMachine::ExitCodeOf(s.play);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 203) << s.name;
    EXPECT_NE(said.find("Runtime error 203"), std::string::npos) << s.name << ": " << said;
    EXPECT_EQ(dos::MaxAvail(), 100000u) << s.name;
  }
}

}  // namespace
