// The host options of the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/launch/options.h"

namespace platform {
namespace {

// Prepends "prog" because ParseOptions expects argv[0] to hold the program name. The char pointers
// point into the by-value copy `args`, which is not resized after `argv` is built, so they stay
// valid for the call. The trailing nullptr mirrors a real argv, and argc leaves it out.
bool Parse(std::vector<std::string> args, Options* out, std::string* error) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), out, error);
}

// One Options object is reused across three parses, so each assertion also shows what a fresh
// parse leaves in fields set by the previous one.
TEST(HostOptions, RecordAndWindowOptions) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--record", "show.mp4"}, &o, &error)) << error;
  EXPECT_EQ(o.record_path, "show.mp4");
  // --record alone gives a 1600x1200 recording size.
  EXPECT_EQ(o.record_width, 1600);
  EXPECT_EQ(o.record_height, 1200);
  ASSERT_TRUE(Parse({"--record=a.mp4", "--record-size", "640x480", "--fullscreen", "--scale", "3"}, &o, &error));
  EXPECT_EQ(o.record_width, 640);
  EXPECT_EQ(o.record_height, 480);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_EQ(o.scale, 3);
  // An empty command line after one that set scale 3, fullscreen and a record path must give back
  // 0, false and empty, so ParseOptions resets every field here rather than keeping earlier
  // values.
  ASSERT_TRUE(Parse({}, &o, &error));
  EXPECT_EQ(o.scale, 0);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_TRUE(o.record_path.empty());
}

TEST(HostOptions, SceneSelectAndRecordRate) {
  Options o;
  std::string error;
  // The defaults: no scene, no listing, and a record rate of 0.
  ASSERT_TRUE(Parse({}, &o, &error));
  EXPECT_TRUE(o.scene.empty());
  EXPECT_FALSE(o.list_scenes);
  EXPECT_EQ(o.record_rate, 0);  // the machine's own rate
  // Both --record and --record-rate are passed here, because --record-rate is refused when nothing
  // is recorded (see the --headless case below).
  ASSERT_TRUE(Parse({"--scene", "TitleCard KAMBREL.WUX", "--record", "a.mp4", "--record-rate", "60"}, &o, &error))
      << error;
  EXPECT_EQ(o.scene, "TitleCard KAMBREL.WUX");
  EXPECT_EQ(o.record_rate, 60);
  // The last --scene counts: a restart appends one to the command line it was given.
  ASSERT_TRUE(Parse({"--scene", "A", "--list-scenes", "--scene=B"}, &o, &error)) << error;
  EXPECT_EQ(o.scene, "B");
  EXPECT_TRUE(o.list_scenes);
}

// 0.1 is the smallest accepted value; 0.099, 1e-6 and 0 are refused in the cases below.
TEST(HostOptions, AutoplayTakesItsFloor) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--autoplay", "0.1"}, &o, &error)) << error;
  EXPECT_EQ(o.autoplay_s, 0.1);
}

// Every case is parsed into its own fresh Options. It must fail, and the error text must contain
// the named option, not just any message.
TEST(HostOptions, BadValuesAreRefusedWithTheOptionNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  };
  for (const Case& c : std::vector<Case>{
           {{"--record-size", "1600x1000"}, "--record-size"},  // not 4:3
           {{"--record-size", "100x75"}, "--record-size"},     // too small
           {{"--record-size", "1004x753"}, "--record-size"},   // 4:3 but no even 4:2:0 size
           {{"--record-size", "1600"}, "--record-size"},
           {{"--record-size", "x1200"}, "--record-size"},
           {{"--record-size", "-1600x-1200"}, "--record-size"},
           {{"--scale", "0"}, "--scale"},
           {{"--scale", "17"}, "--scale"},
           {{"--scale", "two"}, "--scale"},
           {{"--record", ""}, "--record"},
           {{"--record", "a.mp4", "--frames", "dir"}, "--frames"},
           {{"--record-rate", "0"}, "--record-rate"},
           {{"--record-rate", "71"}, "--record-rate"},
           {{"--record-rate", "59.94"}, "--record-rate"},
           {{"--headless", "--record-rate", "60"}, "--record-rate"},  // nothing is recorded
           {{"--scene", ""}, "--scene"},
           {{"--scene", std::string(64, 'x')}, "--scene"},
           // Shorter waits press Esc at every poll: a scene's key-flush loop never ends.
           {{"--autoplay", "0.099"}, "--autoplay"},
           {{"--autoplay", "1e-6"}, "--autoplay"},
           {{"--autoplay", "0"}, "--autoplay"},
           {{"--frames", ""}, "--frames"},
           {{"--trace", ""}, "--trace"},
           {{"--dir", ""}, "--dir"},
           {{"--screenshot-dir", ""}, "--screenshot-dir"},
           {{"--machine-fd", "abc"}, "--machine-fd"},
       }) {
    Options o;
    std::string error;
    // Printing c.args[1] is in range because every case holds at least two arguments.
    EXPECT_FALSE(Parse(c.args, &o, &error)) << c.args[0] << " " << c.args[1];
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace platform
