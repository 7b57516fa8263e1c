// The host a top process picks from its options and environment, and the
// name of the recording made for want of a display.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "hosts/launch/host_choice.h"

namespace hosts {
namespace {

// Prepends a program name and appends a terminating null so the vector looks like the argv that
// main receives; on a refused parse the parser's error is reported, but the partly filled Options
// is still returned so the table loop goes on to the next case.
Options Parsed(std::vector<std::string> args) {
  args.insert(args.begin(), "prog");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Options options;
  std::string error;
  // argc counts the program name but not the trailing null.
  EXPECT_TRUE(ParseOptions(static_cast<int>(args.size()), argv.data(), &options, &error)) << error;
  return options;
}

TEST(HostChoice, FromTheOptionsAndTheDisplay) {
  struct Case {
    std::vector<std::string> args;
    bool list_only;
    HostEnvironment env;
    HostKind want;
  };
  // Three environments: a display name set, nothing set, and only a video driver named.
  const HostEnvironment x11{.display = true}, none{}, driver{.driver_named = true};
  for (const Case& c : std::vector<Case>{
           {{}, false, x11, HostKind::kWindow},
           {{"--fullscreen", "--xray"}, false, x11, HostKind::kWindow},
           {{}, false, driver, HostKind::kWindow},  // SDL_VIDEODRIVER=kmsdrm on a bare console
           {{}, false, none, HostKind::kNoDisplay},
           {{"--scale", "2", "--autoplay", "3"}, false, none, HostKind::kNoDisplay},
           {{"--headless"}, false, x11, HostKind::kHeadless},
           {{"--frames", "f"}, false, none, HostKind::kHeadless},
           {{"--record", "a.mp4"}, false, x11, HostKind::kRecord},
           {{"--record", "a.mp4", "--headless"}, false, none, HostKind::kRecord},  // the file is what was asked for
           // The scene list and the check of a --scene: headless whatever else was asked.
           {{"--record", "a.mp4"}, true, x11, HostKind::kList},
           {{"--frames", "f"}, true, none, HostKind::kList},
           {{}, true, none, HostKind::kList},
       }) {
    // The list-only flag is passed beside the parsed options, so the same arguments can give a
    // normal host or kList.
    const HostChoice choice = ChooseHost(Parsed(c.args), c.list_only, c.env);
    EXPECT_EQ(choice.kind, c.want) << testing::PrintToString(c.args) << " list_only " << c.list_only;
    // A reason is given exactly when the choice is kNoDisplay; every other kind must leave why_not
    // empty.
    EXPECT_EQ(choice.why_not.empty(), c.want != HostKind::kNoDisplay) << choice.why_not;
  }
  EXPECT_EQ(ChooseHost(Options{}, false, none).why_not, "neither DISPLAY nor WAYLAND_DISPLAY is set");
}

// A name counts only when the lookup returns a non-empty string, so a variable set to "" is
// treated like one that is unset.
TEST(HostChoice, TheEnvironmentCountsOnlySetNonEmptyNames) {
  struct Case {
    std::set<std::string> set, empty;
    bool display, driver;
  };
  for (const Case& c : std::vector<Case>{
           {{}, {}, false, false},
           {{"DISPLAY"}, {}, true, false},
           {{"WAYLAND_DISPLAY"}, {"DISPLAY"}, true, false},
           {{}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, false, false},
           {{"SDL_VIDEODRIVER"}, {}, false, true},
       }) {
    // The stub lookup returns "x" for names in set, "" for names in empty and nullptr for the
    // rest, which covers all three states of a variable.
    const HostEnvironment env = ReadHostEnvironment([&](const char* name) -> const char* {
      if (c.set.count(name)) return "x";
      return c.empty.count(name) ? "" : nullptr;
    });
    EXPECT_EQ(env.display, c.display) << testing::PrintToString(c.set);
    EXPECT_EQ(env.driver_named, c.driver) << testing::PrintToString(c.set);
  }
}

// Recordings are named from a base, taking the first name the exists callback reports free.
TEST(HostChoice, ANoDisplayRecordingLeavesEarlierOnesAlone) {
  std::set<std::string> files;
  auto exists = [&](const std::string& name) { return files.count(name) > 0; };
  EXPECT_EQ(FreeRecordingName("glowdab", exists), "glowdab.mp4");
  // The plain name and -2 are taken, so -3 is the first free suffix even though -4 exists;
  // kambrel-3 has no effect on kambrel, whose plain name is still free.
  files = {"glowdab.mp4", "glowdab-2.mp4", "glowdab-4.mp4", "kambrel-3.mp4"};
  EXPECT_EQ(FreeRecordingName("glowdab", exists), "glowdab-3.mp4");
  EXPECT_EQ(FreeRecordingName("kambrel", exists), "kambrel.mp4");
}

}  // namespace
}  // namespace hosts
