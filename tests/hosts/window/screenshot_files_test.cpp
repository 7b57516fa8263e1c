// Where F12 saves, from the user's environment, and the names it gives.
#include "hosts/window/screenshot_files.h"
#include "hosts/window/window_screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/support/scratch_dir.h"

namespace hosts {
namespace {

// The folder comes from XDG_PICTURES_DIR if set, else from user-dirs.dirs in the config folder,
// else $HOME/Pictures, always with "kambrel" appended.
TEST(ScreenshotFiles, TheUsersPicturesFolderUnderKambrel) {
  testing_support::ScratchDir scratch;
  const std::string home = scratch.path();
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(home + "/conf");
  // The comment line and the desktop entry must be skipped, and "$HOME" expanded to the case's
  // HOME.
  std::ofstream(home + "/.config/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                  << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                  << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  // This is an absolute path with a space and no $HOME, read only when XDG_CONFIG_HOME points
  // here.
  std::ofstream(home + "/conf/user-dirs.dirs") << "XDG_PICTURES_DIR=\"/srv/shared pictures\"\n";
  struct Case {
    std::map<std::string, std::string> env;
    std::string dir;
  };
  // With no HOME at all there is nowhere to save, and the result is empty.
  const Case cases[] = {
      {{{"HOME", home}, {"XDG_PICTURES_DIR", "/data/pics"}}, "/data/pics/kambrel"},
      {{{"HOME", home}}, home + "/Bilder/kambrel"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/conf"}}, "/srv/shared pictures/kambrel"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/none"}}, home + "/Pictures/kambrel"},
      {{{"HOME", home + "/elsewhere"}}, home + "/elsewhere/Pictures/kambrel"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // Lookups come only from the case's map and give null for unset names, so no real environment
    // variable is read.
    const auto env = [&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(DefaultScreenshotDir(env), c.dir);
  }
}

TEST(ScreenshotFiles, NamesCarryTheProgramAndSceneAsSafeCharacters) {
  EXPECT_EQ(ScreenshotStem("kambrel", "VectorScene3"), "kambrel-VectorScene3");
  // With no scene, the dash is dropped too.
  EXPECT_EQ(ScreenshotStem("kambrel", ""), "kambrel");
  // Spaces and dots become underscores.
  EXPECT_EQ(ScreenshotStem("kambrel", "TitleCard CARD1.WUX"), "kambrel-TitleCard_CARD1_WUX");
  // Leading "../" parts vanish and a remaining slash becomes an underscore, so the name cannot
  // climb out of the folder.
  EXPECT_EQ(ScreenshotStem("glowdab", "../../etc/x"), "glowdab-etc_x");
  EXPECT_EQ(ScreenshotStem("", ""), "screenshot");
}

// The first number of which neither picture is there: F12 never writes over one.
TEST(ScreenshotFiles, TheNextNumberFreeForBothPictures) {
  testing_support::ScratchDir scratch;
  const std::string dir = scratch.path();
  const ScreenshotNames first = NextScreenshotNames(dir, "kambrel-Scene");
  // Numbers are four digits with zero padding, and name is the raw picture's bare file name.
  EXPECT_EQ(first.name, "kambrel-Scene-0001.png");
  EXPECT_EQ(first.raw, dir + "/kambrel-Scene-0001.png");
  EXPECT_EQ(first.wide, dir + "/kambrel-Scene-0001-4x3.png");
  std::ofstream(first.raw) << "x";
  // Number 1's raw picture and number 2's 4x3 picture now exist, so either one being present makes
  // a number taken.
  std::ofstream(dir + "/kambrel-Scene-0002-4x3.png") << "x";
  EXPECT_EQ(NextScreenshotNames(dir, "kambrel-Scene").name, "kambrel-Scene-0003.png");
  // Files of another stem do not count, so this stem starts at 0001.
  EXPECT_EQ(NextScreenshotNames(dir, "kambrel").name, "kambrel-0001.png");
}

}  // namespace
}  // namespace hosts
