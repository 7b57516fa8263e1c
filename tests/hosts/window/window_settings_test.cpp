// The window's settings under Xvfb without a window manager: where the window
// stands when it grows, --scale larger than the screen, and a screenshot that
// cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/picture/png_writer.h"
#include "tests/support/run_program.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "tests/hosts/window/x_server.h"
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

class WindowSettings : public XServerTest {
 protected:
  Process StartProbe(const std::string& mode, std::vector<std::string> args = {}) {
    args.insert(args.begin(), HOSTPROBE_PATH);
    return Process(args, {.cwd = scratch_.path(),
                          .env = {"DISPLAY=" + server_->name(), "WAYLAND_DISPLAY=", "HOSTPROBE_MODE=" + mode,
                                  RunTag()}});
  }
  // Where the window is on the screen, and its size.
  struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool viewable = false;
  };
  Box Where(Window w) {
    Box b;
    XWindowAttributes a;
    if (!XGetWindowAttributes(server_->display(), w, &a)) return b;
    Window child;
    XTranslateCoordinates(server_->display(), w, DefaultRootWindow(server_->display()), 0, 0, &b.x, &b.y, &child);
    b.w = a.width;
    b.h = a.height;
    b.viewable = a.map_state == IsViewable;
    return b;
  }
  // The box once it has stopped changing (SDL answers a key on its next loop).
  Box Settled(Window w) {
    Box last = Where(w);
    for (int i = 0; i < 50; ++i) {
      usleep(40000);
      const Box now = Where(w);
      if (now.x == last.x && now.y == last.y && now.w == last.w && now.h == last.h && i > 3) return now;
      last = now;
    }
    return last;
  }
  // The program's own lines on stderr, but for the one on the missing sound card under Xvfb.
  static std::string OwnLines(const std::string& err) {
    std::string lines;
    std::istringstream all(err);
    for (std::string line; std::getline(all, line);)
      if (line.rfind("hostprobe: ", 0) == 0 && line.rfind("hostprobe: no sound", 0) != 0) lines += line + "\n";
    return lines;
  }

  ScratchDir scratch_;
  const fs::path dir_{scratch_.path()};
};


TEST_F(WindowSettings, ThePanelNearTheRightEdgeKeepsTheWindowOnTheScreen) {
  Process c = StartProbe("bars", {"--scale", "2"});
  const Window w = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(w, 0u) << c.err();
  const Box start = Settled(w);
  XMoveWindow(server_->display(), w, 1024 - start.w - 10, 40);
  XSync(server_->display(), 0);
  usleep(200000);
  server_->Key(w, XK_F2);
  const Box wide = Settled(w);
  EXPECT_GT(wide.w, start.w);
  EXPECT_GE(wide.x, 0);
  EXPECT_LE(wide.x + wide.w, 1024);
  EXPECT_LE(wide.y + wide.h, 768);
  server_->Key(w, XK_Escape);
  ASSERT_TRUE(c.Wait(5000).has_value());
}

TEST_F(WindowSettings, AScaleLargerThanTheScreenIsCutToTheLargestThatFitsWithOneLine) {
  Process c = StartProbe("bars", {"--scale", "16"});
  const Window w = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(w, 0u) << c.err();
  const Box b = Settled(w);
  // Scale 3 (960x720 and a border of 12) is the largest that fits 1024x768.
  EXPECT_EQ(b.w, 984);
  EXPECT_EQ(b.h, 744);
  server_->Key(w, XK_Escape);
  ASSERT_TRUE(c.Wait(5000).has_value());
  EXPECT_EQ(OwnLines(c.err()), "hostprobe: --scale 16 is larger than the desktop (1024x768); using 3\n");
}

TEST_F(WindowSettings, AScreenshotThatCannotBeWrittenIsSaidOnceAndTheShowGoesOn) {
  const fs::path shots = dir_ / "shots";
  Process c = StartProbe("bars", {"--screenshot-dir", shots.string()});
  const Window w = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(w, 0u) << c.err();
  ASSERT_TRUE(fs::is_directory(shots)) << "made at start";
  // The folder goes, and a file takes its place.
  fs::remove_all(shots);
  { std::ofstream(shots) << "x"; }
  usleep(300000);
  server_->Key(w, XK_F12);
  EXPECT_FALSE(c.Wait(1500).has_value()) << "the show ended: " << c.err();
  server_->Key(w, XK_Escape);
  const auto code = c.Wait(5000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  const std::string err = OwnLines(c.err());
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.find("hostprobe: screenshot failed: "), 0u) << err;
}

TEST_F(WindowSettings, AScreenshotFolderThatCannotBeMadeIsRefusedAtStart) {
  const fs::path blocker = dir_ / "blocker";
  { std::ofstream(blocker) << "x"; }
  Process c = StartProbe("bars", {"--screenshot-dir", (blocker / "shots").string()});
  const auto code = c.Wait(10000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 2);
  const std::string err = c.err();
  EXPECT_EQ(err.rfind("hostprobe: --screenshot-dir: cannot write " + (blocker / "shots").string() + ": ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

}  // namespace
