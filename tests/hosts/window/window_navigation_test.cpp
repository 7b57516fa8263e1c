// Moving around the show in the window under Xvfb: Page Down and the scene
// menu (F3) on kambrel itself, checked by the window's title (program -
// scene) and the trace's scene begins.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

// Last: Xlib's macros would break the headers above.
#include "tests/hosts/window/x_server.h"
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

const std::string kKambrel = std::string(SHOW_DIR_PATH) + "/kambrel";

class WindowNavigation : public XServerTest {
 protected:
  // kambrel in a window, seeded, with its trace.
  Process StartShow(std::vector<std::string> args) {
    args.insert(args.begin(), {kKambrel, "--seed", "1", "--scale", "1", "--trace", trace_.string()});
    return Process(args, {.cwd = scratch_.path(), .env = {"DISPLAY=" + server_->name(), "WAYLAND_DISPLAY="}});
  }
  // The scenes begun, in order, with their virtual start.
  std::vector<std::pair<double, std::string>> SceneBegins() const {
    std::vector<std::pair<double, std::string>> begins;
    std::ifstream in(trace_);
    const std::string key = "\"event\":\"scene_begin\",\"scene\":\"";
    for (std::string line; std::getline(in, line);) {
      const std::size_t at = line.find(key);
      if (at == std::string::npos) continue;
      const std::size_t name = at + key.size();
      begins.emplace_back(std::stod(line.substr(5)), line.substr(name, line.find('"', name) - name));
    }
    return begins;
  }
  std::vector<std::string> SceneNamesSince(const std::string& first) const {
    std::vector<std::string> names;
    for (const auto& [t, name] : SceneBegins())
      if (!names.empty() || name == first) names.push_back(name);
    return names;
  }
  // Waits for the window titled "program - scene"; its id, 0 when it did not come.
  Window Await(const std::string& title, int timeout_ms) { return server_->Find(title, timeout_ms); }
  // The scene menu open with its running order: a moment for the list run.
  // F3, then the wait for the running order: the window's --list-scenes run
  // has started within a second and is waited out (a sanitizer build takes
  // many times the usual two seconds), then the window reads its pipe.
  void OpenMenu(Window w) {
    server_->Key(w, XK_F3);
    usleep(1000000);
    for (int waited_ms = 0; ListingRuns() && waited_ms < 120000; waited_ms += 100) usleep(100000);
    usleep(500000);
  }
  static bool ListingRuns() {
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", error)) {
      std::ifstream in(e.path() / "cmdline", std::ios::binary);
      const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (cmdline.find(std::string("--list-scenes") + '\0') != std::string::npos) return true;
    }
    return false;
  }
  void End(Process& c) {
    c.Signal(SIGTERM);
    EXPECT_TRUE(c.Wait(5000).has_value());
  }

  ScratchDir scratch_;
  const fs::path trace_{fs::path(scratch_.path()) / "trace.jsonl"};
};


TEST_F(WindowNavigation, PageDownOnTheBootScreenGoesToLogoSpinWithoutWaitingItOut) {
  Process c = StartShow({});
  const Window w = Await("kambrel - BootScreen", 15000);
  ASSERT_NE(w, 0u) << c.err();
  usleep(500000);
  const std::int64_t pressed = NowMs();
  server_->Key(w, XK_Next);
  ASSERT_NE(Await("kambrel - LogoSpin", 15000), 0u) << c.err();
  // The boot screen lasts 36 virtual seconds; the rest of it ran unseen and unpaced.
  EXPECT_LT(NowMs() - pressed, 10000);
  const auto begins = SceneBegins();
  ASSERT_GE(begins.size(), 2u);
  EXPECT_EQ(begins[1].second, "LogoSpin");
  EXPECT_GT(begins[1].first, 30.0);
  usleep(1000000);
  EXPECT_EQ(SceneNamesSince("BootScreen"), (std::vector<std::string>{"BootScreen", "LogoSpin"}));
  End(c);
}

TEST_F(WindowNavigation, ThreePageDownsInATenthOfASecondGoThreeScenesOn) {
  Process c = StartShow({"--scene", "DragonScroll"});
  const Window w = Await("kambrel - DragonScroll", 20000);
  ASSERT_NE(w, 0u) << c.err();
  usleep(300000);
  for (int press = 0; press < 3; ++press) {
    server_->Key(w, XK_Next);
    usleep(30000);
  }
  // DragonScroll, PictureRoll, Orblet1, Orblet2 in the running order.
  ASSERT_NE(Await("orblet2 - Orblet2", 15000), 0u) << c.err();
  usleep(1500000);  // it stays there: no press was lost or counted twice
  EXPECT_EQ(SceneNamesSince("DragonScroll"),
            (std::vector<std::string>{"DragonScroll", "PictureRoll", "Orblet1", "Orblet2"}));
  End(c);
}

TEST_F(WindowNavigation, TheSceneMenuJumpsForwardAndBack) {
  Process c = StartShow({"--scene", "DragonScroll"});
  const Window w = Await("kambrel - DragonScroll", 20000);
  ASSERT_NE(w, 0u) << c.err();
  // Forward: two rows below the scene running, past PictureRoll to Orblet1.
  OpenMenu(w);
  server_->Key(w, XK_Down);
  server_->Key(w, XK_Down);
  server_->Key(w, XK_Return);
  ASSERT_NE(Await("orblet1 - Orblet1", 15000), 0u) << c.err();
  usleep(500000);
  EXPECT_EQ(SceneNamesSince("DragonScroll"), (std::vector<std::string>{"DragonScroll", "PictureRoll", "Orblet1"}));
  // Back: the show starts again at the title card two rows up (as Page Up does, its trace anew).
  const Window now = Await("orblet1 - Orblet1", 1000);
  OpenMenu(now);
  server_->Key(now, XK_Up);
  server_->Key(now, XK_Up);
  server_->Key(now, XK_Up);
  server_->Key(now, XK_Return);
  ASSERT_NE(Await("kambrel - TitleCard SCROLLS.WUX", 20000), 0u) << c.err();
  usleep(500000);
  const auto begins = SceneBegins();
  ASSERT_FALSE(begins.empty());
  EXPECT_EQ(begins.back().second, "TitleCard SCROLLS.WUX");
  EXPECT_EQ(std::count_if(begins.begin(), begins.end(), [](const auto& b) { return b.second == "Orblet1"; }), 0);
  // No key of the menu reached the show: it runs on, and ends on a signal as any show.
  EXPECT_FALSE(c.Wait(0).has_value());
  End(c);
}

}  // namespace
