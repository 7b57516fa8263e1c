// The window under Xvfb: the picture as the monitor showed it, keys,
// screenshots, and the end of the show by signal or by closing the window.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/png_writer.h"
#include "tests/support/run_program.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// One X server for the suite, on a display number it picks itself.
class XServer {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, however it ends
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-br",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (number.empty()) return false;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
    // A window may go away between listing it and asking its name: not fatal here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return display_ != nullptr;
  }
  void Stop() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  const std::string& name() const { return name_; }
  Display* display() const { return display_; }

  // The top-level window whose name starts with `prefix`, waiting up to `timeout_ms`.
  Window Find(const std::string& prefix, int timeout_ms, std::string* title = nullptr) {
    const std::int64_t end = NowMs() + timeout_ms;
    do {
      Window root_return, parent, *children = nullptr;
      unsigned int n = 0;
      XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &n);
      Window found = 0;
      for (unsigned int i = 0; i < n && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display_, children[i], &name) && name) {
          if (std::string(name).rfind(prefix, 0) == 0) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) {
              found = children[i];
              if (title) *title = name;
            }
          }
          XFree(name);
        }
      }
      if (children) XFree(children);
      if (found) return found;
      usleep(20000);
    } while (NowMs() < end);
    return 0;
  }

  // The whole screen as 24-bit RGB.
  std::vector<std::uint8_t> Grab(int* w, int* h) {
    const Window root = DefaultRootWindow(display_);
    XWindowAttributes a;
    XGetWindowAttributes(display_, root, &a);
    XImage* img = XGetImage(display_, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(a.width) * a.height * 3);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const unsigned long p = XGetPixel(img, x, y);
        std::uint8_t* o = &rgb[(static_cast<std::size_t>(y) * a.width + x) * 3];
        o[0] = (p >> 16) & 0xFF;
        o[1] = (p >> 8) & 0xFF;
        o[2] = p & 0xFF;
      }
    XDestroyImage(img);
    *w = a.width;
    *h = a.height;
    return rgb;
  }

  void Key(Window w, KeySym sym) {
    for (int type : {KeyPress, KeyRelease}) {
      XEvent e = {};
      e.xkey.type = type;
      e.xkey.display = display_;
      e.xkey.window = w;
      e.xkey.root = DefaultRootWindow(display_);
      e.xkey.time = CurrentTime;
      e.xkey.same_screen = True;
      e.xkey.keycode = XKeysymToKeycode(display_, sym);
      XSendEvent(display_, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
    XFlush(display_);
  }

  // What a window manager sends when the close button is pressed.
  void Close(Window w) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

class WindowHost : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveProgram("Xvfb")) return;
    server_ = new XServer;
    if (!server_->Start()) {
      server_->Stop();
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    if (server_) server_->Stop();
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (!server_) GTEST_SKIP() << "Xvfb is not installed (or did not start)";
    probe_ = fs::canonical(HOSTPROBE_PATH).string();
    tag_ = RunTag();
  }
  // A probe left running when its Process goes is killed with its group.
  Process StartProbe(const std::string& mode, std::vector<std::string> args = {}) {
    args.insert(args.begin(), HOSTPROBE_PATH);
    return Process(args, {.cwd = scratch_.path(),
                          .env = {"DISPLAY=" + server_->name(), "WAYLAND_DISPLAY=", "HOSTPROBE_MODE=" + mode, tag_}});
  }

  static XServer* server_;
  ScratchDir scratch_;
  const fs::path dir_{scratch_.path()};
  std::string probe_, tag_;
};

XServer* WindowHost::server_ = nullptr;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

TEST_F(WindowHost, ShowsTheFrameAt4To3InSharpBlocksWithItsBorderAndTitle) {
  Process c = StartProbe("bars", {"--scale", "2"});
  std::string title;
  const Window w = server_->Find("hostprobe - Bars", 10000, &title);
  ASSERT_NE(w, 0u) << c.err();
  EXPECT_EQ(title, "hostprobe - Bars");
  usleep(300000);  // a few frames
  int sw = 0, sh = 0;
  const std::vector<std::uint8_t> screen = server_->Grab(&sw, &sh);
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &screen[(static_cast<std::size_t>(y) * sw + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  };
  // The red bar (the top-left quarter of the upper half) locates the picture.
  int x0 = sw, y0 = sh, x1 = -1, y1 = -1;
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x)
      if (at(x, y) == Rgb{255, 0, 0}) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  ASSERT_GE(x1, 0) << "no red on the screen";
  const int bar_w = x1 - x0 + 1;
  EXPECT_EQ(bar_w, 160);  // 80 pixels at 2x
  // Picture 640x480: 4:3, each pixel 2 wide and 2.4 high; the lower half starts at 240.
  const int pw = 4 * bar_w, ph = pw * 3 / 4;
  EXPECT_NEAR(y1 - y0 + 1, ph / 2, 2);
  const Rgb bars[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(at(x0 + i * bar_w + 1, y0 + 1), bars[i]) << "bar " << i;
    EXPECT_EQ(at(x0 + (i + 1) * bar_w - 2, y0 + ph / 2 - 4), bars[i]) << "bar " << i;
  }
  EXPECT_EQ(at(x0 + 1, y0 + ph - 1), (Rgb{255, 255, 0}));
  EXPECT_EQ(at(x0 + pw - 1, y0 + ph / 2 + 4), (Rgb{255, 255, 0}));
  // Sharp: a bar's edge goes from one colour to the next in one step.
  EXPECT_EQ(at(x0 + bar_w - 1, y0 + 10), bars[0]);
  EXPECT_EQ(at(x0 + bar_w, y0 + 10), bars[1]);
  // The thin border in the overscan colour (20,40,60 of 63), then black.
  const Rgb border{81, 162, 243};
  const int b = ph / 60;
  for (int d = 1; d <= b; ++d) {
    EXPECT_EQ(at(x0 - d, y0 + ph / 2), border) << d;
    EXPECT_EQ(at(x0 + pw - 1 + d, y0 + ph / 2), border) << d;
    EXPECT_EQ(at(x0 + pw / 2, y0 - d), border) << d;
    EXPECT_EQ(at(x0 + pw / 2, y0 + ph - 1 + d), border) << d;
  }
  if (x0 - b - 1 >= 0) {
    EXPECT_NE(at(x0 - b - 1, y0 + ph / 2), border);  // thin: it ends there
  }

  // F12: the raw frame and an aspect-correct copy, where the show was started.
  server_->Key(w, XK_F12);
  const fs::path raw = dir_ / "hostprobe-0001.png", wide = dir_ / "hostprobe-0001-4x3.png";
  for (int i = 0; i < 200 && !(fs::exists(wide) && fs::file_size(wide) > 0); ++i) usleep(10000);
  usleep(100000);
  int rw = 0, rh = 0;
  std::vector<std::uint8_t> pixels, palette;
  std::string error;
  ASSERT_TRUE(png::ReadIndexed(raw.string(), &rw, &rh, &pixels, &palette, &error)) << error;
  EXPECT_EQ(rw, 320);
  EXPECT_EQ(rh, 200);
  EXPECT_EQ(pixels[0], 1);
  EXPECT_EQ(pixels[199 * 320], 6);
  EXPECT_EQ(palette[3], 255);  // entry 1 red
  EXPECT_TRUE(fs::exists(wide));

  // Esc and a letter reach the program as DOS codes.
  server_->Key(w, XK_a);
  server_->Key(w, XK_Escape);
  const auto code = c.Wait(5000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(c.out(), "key 97\nkey 27\n");
}

TEST_F(WindowHost, PageUpStartsTheSceneAgainAndLeavesNothingOfTheOldShow) {
  const fs::path trace = dir_ / "trace.jsonl";
  Process c = StartProbe("parent", {"--trace", trace.string()});  // the Bars scene is in the child
  const Window first = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(first, 0u) << c.err();
  server_->Key(first, XK_a);
  for (int i = 0; i < 200 && c.out().find("key 97") == std::string::npos; ++i) usleep(10000);
  ASSERT_EQ(c.out(), "key 97\n");
  ASSERT_NE(ReadFile(trace.string()).find("\"code\":97"), std::string::npos);
  server_->Key(first, XK_Prior);  // Page Up
  // The run starts again: its trace anew, without the key, up to the scene.
  auto restarted = [&] {
    const std::string t = ReadFile(trace.string());
    return t.find("\"code\":97") == std::string::npos && t.find("\"scene\":\"Bars\"") != std::string::npos;
  };
  for (const std::int64_t end = NowMs() + 10000; NowMs() < end && !restarted();) usleep(20000);
  ASSERT_TRUE(restarted()) << c.err() << ReadFile(trace.string());
  const Window again = server_->Find("hostprobe - Bars", 10000);  // X may give it the old one's id
  ASSERT_NE(again, 0u) << c.err();
  // The same top process, run again: it and its one child, no third.
  ASSERT_TRUE(WaitForProcesses(probe_, tag_, 2, 5000));
  EXPECT_EQ(ProcessesOf(probe_, tag_).size(), 2u);
  usleep(200000);
  server_->Key(again, XK_Escape);
  const auto code = c.Wait(5000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << c.err();
  EXPECT_EQ(c.out(), "key 97\nkey 27\nparent done\n");
  // The trace is the new run's: the scene begun once, the key before the restart not in it.
  const std::string t = ReadFile(trace.string());
  EXPECT_EQ(t.find("\"code\":97"), std::string::npos) << t;
  const std::size_t begin = t.find("\"scene_begin\",\"scene\":\"Bars\"");
  EXPECT_NE(begin, std::string::npos) << t;
  EXPECT_EQ(begin, t.rfind("\"scene_begin\"")) << t;
}

TEST_F(WindowHost, AScreenshotThatCannotBeWrittenEndsTheRunWithOneLine) {
  // The folder the show was started in goes away under it.
  const fs::path gone = dir_ / "gone";
  fs::create_directories(gone);
  Process c({HOSTPROBE_PATH}, {.cwd = gone.string(),
                              .env = {"DISPLAY=" + server_->name(), "WAYLAND_DISPLAY=", "HOSTPROBE_MODE=bars", tag_}});
  const Window w = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(w, 0u) << c.err();
  usleep(300000);  // a frame is shown
  fs::remove_all(gone);
  server_->Key(w, XK_F12);
  const auto code = c.Wait(5000);
  ASSERT_TRUE(code.has_value()) << "the run went on";
  EXPECT_EQ(*code, 2);
  // The program's own lines, but for the one on the missing sound card under Xvfb.
  std::string err;
  std::istringstream all(c.err());
  for (std::string line; std::getline(all, line);)
    if (line.rfind("hostprobe: ", 0) == 0 && line.rfind("hostprobe: no sound", 0) != 0) err += line + "\n";
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.find("hostprobe: screenshot failed: "), 0u) << err;
  EXPECT_NE(err.find((gone / "hostprobe-0001").string()), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(ENOENT)), std::string::npos) << err;
}

TEST_F(WindowHost, SignalsEndTheWholeShowWithinASecond) {
  struct Case {
    const char* mode;
    int signal;
    int code;
  };
  for (const Case& k : {Case{"parent", SIGINT, 130}, Case{"parent", SIGTERM, 143}, Case{"stubborn-parent", SIGINT, 130},
                        Case{"stubborn-parent", SIGTERM, 143}, Case{"sleeper", SIGINT, 130}}) {
    tag_ = RunTag();
    Process c = StartProbe(k.mode);
    // The parent and its child are up, and the child's picture is in the window.
    const bool with_child = std::string(k.mode) != "sleeper";
    ASSERT_TRUE(WaitForProcesses(probe_, tag_, with_child ? 2 : 1, 10000)) << k.mode;
    ASSERT_NE(server_->Find("hostprobe - ", 10000), 0u) << k.mode;
    usleep(200000);
    c.SignalGroup(k.signal);  // as the terminal does: the show's process group
    const std::int64_t sent = NowMs();
    const auto code = c.Wait(3000);
    const std::int64_t took = NowMs() - sent;
    ASSERT_TRUE(code.has_value()) << k.mode << " did not end";
    EXPECT_EQ(*code, k.code) << k.mode << " " << c.err();
    EXPECT_LT(took, 1000) << k.mode << " signal " << k.signal;
    EXPECT_TRUE(ProcessesOf(probe_, tag_).empty()) << k.mode << " left a process behind";
  }
}

TEST_F(WindowHost, ClosingTheWindowEndsTheShowWithCode0) {
  for (const char* mode : {"parent", "stubborn-parent", "sleeper"}) {
    tag_ = RunTag();
    Process c = StartProbe(mode);
    const bool with_child = std::string(mode) != "sleeper";
    ASSERT_TRUE(WaitForProcesses(probe_, tag_, with_child ? 2 : 1, 10000)) << mode;
    const Window w = server_->Find("hostprobe - ", 10000);
    ASSERT_NE(w, 0u) << mode;
    usleep(200000);
    server_->Close(w);
    const std::int64_t sent = NowMs();
    const auto code = c.Wait(3000);
    const std::int64_t took = NowMs() - sent;
    ASSERT_TRUE(code.has_value()) << mode;
    EXPECT_EQ(*code, 0) << mode << " " << c.err();
    EXPECT_LT(took, 1000) << mode;
    EXPECT_TRUE(ProcessesOf(probe_, tag_).empty()) << mode;
  }
}

}  // namespace
