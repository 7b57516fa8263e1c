// The window's settings under Xvfb without a window manager: where the window
// stands when it grows, --scale larger than the screen, and a screenshot that
// cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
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
  // The box once it has changed from `from` and settled (a loaded machine's
  // SDL may take a while to answer the key at all).
  Box SettledAfterChange(Window w, const Box& from) {
    for (int i = 0; i < 250; ++i) {
      const Box now = Where(w);
      if (now.x != from.x || now.y != from.y || now.w != from.w || now.h != from.h) break;
      usleep(20000);
    }
    return Settled(w);
  }
  // How many colours the right quarter of a box shows on the screen: the
  // x-ray panel's palette gives well over a hundred, the bars a handful.
  std::size_t ColoursInRightQuarter(const Box& b) {
    int sw = 0, sh = 0;
    const std::vector<std::uint8_t> screen = server_->Grab(&sw, &sh);
    std::set<std::uint32_t> colours;
    for (int y = std::max(b.y, 0); y < std::min(b.y + b.h, sh); ++y)
      for (int x = std::max(b.x + b.w * 3 / 4, 0); x < std::min(b.x + b.w, sw); ++x) {
        const std::uint8_t* p = &screen[(static_cast<std::size_t>(y) * sw + x) * 3];
        colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
      }
    return colours.size();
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
  const Box wide = SettledAfterChange(w, Where(w));
  EXPECT_GT(wide.w, start.w);
  EXPECT_GE(wide.x, 0);
  EXPECT_LE(wide.x + wide.w, 1024);
  EXPECT_LE(wide.y + wide.h, 768);
  server_->Key(w, XK_Escape);
  ASSERT_TRUE(c.Wait(5000).has_value());
}

TEST_F(WindowSettings, FullScreenCoversTheScreenAndLeavingItGivesTheWindowBack) {
  Process c = StartProbe("bars", {"--scale", "2"});
  const Window w = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(w, 0u) << c.err();
  const Box start = Settled(w);
  server_->Key(w, XK_F11);
  const Box full = SettledAfterChange(w, start);
  EXPECT_EQ(full.x, 0);
  EXPECT_EQ(full.y, 0);
  EXPECT_EQ(full.w, 1024);
  EXPECT_EQ(full.h, 768);
  // The picture is laid out for the window it has: 4:3 at the full height, centred.
  int sw = 0, sh = 0;
  const std::vector<std::uint8_t> screen = server_->Grab(&sw, &sh);
  auto lit = [&](int x, int y) {
    const std::uint8_t* p = &screen[(static_cast<std::size_t>(y) * sw + x) * 3];
    return p[0] + p[1] + p[2] > 0;
  };
  EXPECT_TRUE(lit(512, 384));
  EXPECT_TRUE(lit(512, 760)) << "the picture reaches the screen's bottom";
  server_->Key(w, XK_F11);
  const Box back = SettledAfterChange(w, full);
  EXPECT_EQ(back.x, start.x);
  EXPECT_EQ(back.y, start.y);
  EXPECT_EQ(back.w, start.w);
  EXPECT_EQ(back.h, start.h);
  server_->Key(w, XK_Escape);
  ASSERT_TRUE(c.Wait(5000).has_value());
}

TEST_F(WindowSettings, F2WhilePausedDrawsThePanelOfTheFrameOnScreenAtOnce) {
  Process c = StartProbe("bars", {"--scale", "2"});
  const Window w = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(w, 0u) << c.err();
  const Box start = Settled(w);
  server_->Key(w, XK_Pause);
  usleep(300000);
  server_->Key(w, XK_F2);
  const Box b = SettledAfterChange(w, start);
  EXPECT_GT(ColoursInRightQuarter(b), 100u) << "the panel is still to come";
  server_->Key(w, XK_Pause);
  server_->Key(w, XK_Escape);
  ASSERT_TRUE(c.Wait(5000).has_value());
}

// Page Up runs the show again in the same process: the new window opens as
// the old one was left.
TEST_F(WindowSettings, PageUpKeepsFullScreenThePanelThePauseTheMuteAndTheVolume) {
  const fs::path sound = dir_ / "sound.raw", trace = dir_ / "trace.jsonl";
  Process c({HOSTPROBE_PATH, "--scale", "2", "--trace", trace.string()},
            {.cwd = scratch_.path(),
             .env = {"DISPLAY=" + server_->name(), "WAYLAND_DISPLAY=", "HOSTPROBE_MODE=hum", "SDL_AUDIODRIVER=disk",
                     "SDL_DISKAUDIOFILE=" + sound.string(), RunTag()}});
  const Window w = server_->Find("hostprobe - Hum", 10000);
  ASSERT_NE(w, 0u) << c.err();
  // Peak of the 16-bit samples played since byte `from`.
  auto peak_since = [&](std::uintmax_t from) {
    std::ifstream in(sound, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    int top = 0;
    std::int16_t v;
    while (in.read(reinterpret_cast<char*>(&v), 2)) top = std::max(top, std::abs(static_cast<int>(v)));
    return top;
  };
  auto frames_traced = [&] {
    std::ifstream in(trace);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("\"event\":\"frame\"") != std::string::npos;
    return n;
  };
  usleep(500000);
  const int loud = peak_since(48 * 4 * 100);
  ASSERT_GT(loud, 1000) << "no tone to begin with";
  for (KeySym key : {XK_F11, XK_F2, XK_F9, XK_F8, XK_Pause}) server_->Key(w, key);
  usleep(400000);
  const std::uintmax_t traced = fs::file_size(trace);
  server_->Key(w, XK_Prior);
  // The run starts again: its trace anew, up to the scene's first frame.
  auto begun = [&] {
    std::ifstream in(trace);
    const std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return t.size() < traced && t.find("\"scene_begin\"") != std::string::npos;
  };
  for (const std::int64_t end = NowMs() + 15000; NowMs() < end && !begun();) usleep(20000);
  ASSERT_LT(fs::file_size(trace), traced) << c.err();
  const Window again = server_->Find("hostprobe - Hum", 10000);
  ASSERT_NE(again, 0u) << c.err();
  const Box full = Settled(again);
  EXPECT_EQ(full.x, 0);
  EXPECT_EQ(full.y, 0);
  EXPECT_EQ(full.w, 1024);
  EXPECT_EQ(full.h, 768);
  EXPECT_GT(ColoursInRightQuarter(full), 100u) << "no x-ray panel";
  // Paused at the scene's first frame.
  const int standing = frames_traced();
  usleep(400000);
  EXPECT_EQ(frames_traced(), standing);
  EXPECT_LE(standing, 2);
  server_->Key(again, XK_Pause);
  usleep(400000);
  EXPECT_GT(frames_traced(), standing + 10) << "still paused";

  EXPECT_EQ(peak_since(0), 0) << "not muted";
  server_->Key(again, XK_F8);
  usleep(100000);
  const std::uintmax_t unmuted = fs::file_size(sound);
  usleep(400000);
  const int quieter = peak_since(unmuted + 48 * 4 * 100);
  EXPECT_GT(quieter, 100);
  EXPECT_LT(quieter, loud) << "the volume went back to 100 %";
  server_->Key(again, XK_Escape);
  EXPECT_EQ(c.Wait(5000).value_or(-1), 0) << c.err();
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
