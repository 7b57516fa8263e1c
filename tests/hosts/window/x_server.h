// An X server (Xvfb) for the window tests, with what they do to windows:
// find one by its title, grab the screen, send keys, close it.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_support {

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

  void Key(Window w, KeySym sym) { Send(w, sym, {KeyPress, KeyRelease}); }
  void Send(Window w, KeySym sym, std::initializer_list<int> types) {
    for (int type : types) {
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

// A suite of window tests on one Xvfb of its own, started for the suite;
// each test is skipped where Xvfb is missing or does not start.
class XServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveProgram("Xvfb")) return;
    server_ = new XServer;  // 1024x768, no window manager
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
  }

  static inline XServer* server_ = nullptr;
};

}  // namespace testing_support
