// The window under Xvfb: the picture as the monitor showed it, keys,
// screenshots, and the end of the show by signal or by closing the window.
#include <gtest/gtest.h>

#include <csignal>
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

class WindowHost : public XServerTest {
 protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (!server_) return;
    probe_ = fs::canonical(HOSTPROBE_PATH).string();
    tag_ = RunTag();
  }
  // A probe left running when its Process goes is killed with its group.
  Process StartProbe(const std::string& mode, std::vector<std::string> args = {}) {
    args.insert(args.begin(), HOSTPROBE_PATH);
    return Process(args, {.cwd = scratch_.path(),
                          .env = {"DISPLAY=" + server_->name(), "WAYLAND_DISPLAY=", "HOSTPROBE_MODE=" + mode, tag_}});
  }

  ScratchDir scratch_;
  const fs::path dir_{scratch_.path()};
  std::string probe_, tag_;
};


struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Trace lines of one event ("frame", "scene_begin", ...), in order.
std::vector<std::string> TraceLines(const fs::path& trace, const std::string& event) {
  std::vector<std::string> lines;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.find("\"event\":\"" + event + "\"") != std::string::npos) lines.push_back(line);
  return lines;
}

// Pixels of the notices' box edge (154,154,154 on screen) in a band of rows.
int EdgePixels(const std::vector<std::uint8_t>& screen, int w, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = &screen[(static_cast<std::size_t>(y) * w + x) * 3];
      n += p[0] == 154 && p[1] == 154 && p[2] == 154;
    }
  return n;
}

TEST_F(WindowHost, ShowsTheFrameAt4To3InSharpBlocksWithItsBorderAndTitle) {
  const fs::path shots = dir_ / "shots";  // made by the first screenshot
  Process c = StartProbe("bars", {"--scale", "2", "--screenshot-dir", shots.string()});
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

  // F12: the raw frame and an aspect-correct copy, named for the program and scene.
  server_->Key(w, XK_F12);
  const fs::path raw = shots / "hostprobe-Bars-0001.png", wide = shots / "hostprobe-Bars-0001-4x3.png";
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

TEST_F(WindowHost, PauseStopsTheClockAndTheTraceAndEachF6StepsOneFrame) {
  const fs::path trace = dir_ / "trace.jsonl";
  Process c = StartProbe("frames", {"--trace", trace.string()});
  const Window w = server_->Find("hostprobe - Frames", 10000);
  ASSERT_NE(w, 0u) << c.err();
  usleep(300000);
  server_->Key(w, XK_Pause);
  usleep(300000);
  const std::size_t paused = TraceLines(trace, "frame").size();
  EXPECT_GT(paused, 10u);
  usleep(500000);
  EXPECT_EQ(TraceLines(trace, "frame").size(), paused) << "the clock went on while paused";
  for (std::size_t step = 1; step <= 2; ++step) {
    server_->Key(w, XK_F6);
    usleep(300000);
    EXPECT_EQ(TraceLines(trace, "frame").size(), paused + step);
  }
  // Virtual time stood still: the last frame is a frame's time after the one before.
  server_->Key(w, XK_F5);
  usleep(300000);
  const std::size_t running = TraceLines(trace, "frame").size();
  EXPECT_GT(running, paused + 2 + 10);
  server_->Key(w, XK_Escape);
  const auto code = c.Wait(5000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  // About 70 frames a virtual second however long the pause: 1.4 s of wall time, under 1 s virtual.
  const std::vector<std::string> frames = TraceLines(trace, "frame");
  const auto seconds = [](const std::string& line) { return std::stod(line.substr(line.find("\"t\":") + 4)); };
  EXPECT_LT(seconds(frames.back()) - seconds(frames.front()), frames.size() / 70.0 + 0.05);
}

TEST_F(WindowHost, AQuitEndsAPausedShowAtOnce) {
  Process c = StartProbe("parent");
  ASSERT_TRUE(WaitForProcesses(probe_, tag_, 2, 10000));
  const Window w = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(w, 0u) << c.err();
  usleep(200000);
  server_->Key(w, XK_Pause);
  usleep(300000);
  server_->Close(w);
  const std::int64_t sent = NowMs();
  const auto code = c.Wait(3000);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_LT(NowMs() - sent, 1000);
  EXPECT_TRUE(ProcessesOf(probe_, tag_).empty());
}

TEST_F(WindowHost, HoldingF7RunsUnpaced) {
  const fs::path trace = dir_ / "trace.jsonl";
  Process c = StartProbe("frames", {"--trace", trace.string()});
  const Window w = server_->Find("hostprobe - Frames", 10000);
  ASSERT_NE(w, 0u) << c.err();
  usleep(200000);
  const std::size_t before = TraceLines(trace, "frame").size();
  server_->Send(w, XK_F7, {KeyPress});
  usleep(500000);
  server_->Send(w, XK_F7, {KeyRelease});
  const std::size_t fast = TraceLines(trace, "frame").size() - before;
  EXPECT_GT(fast, 35u * 3);  // more than three times the 35 frames of half a second
  usleep(500000);
  const std::size_t after = TraceLines(trace, "frame").size() - before - fast;
  EXPECT_GT(after, 20u);  // paced again, from where it got to: not asleep
  EXPECT_LT(after, 50u);
  server_->Key(w, XK_Escape);
  EXPECT_EQ(c.Wait(5000).value_or(-1), 0);
}

// Presses add up (window_navigation_test.cpp): here one, in a scene that looks for Esc only now and then.
TEST_F(WindowHost, PageDownEndsTheSceneAndTheNextRunsOn) {
  const fs::path trace = dir_ / "trace.jsonl";
  Process c = StartProbe("swings", {"--trace", trace.string()});
  const Window w = server_->Find("hostprobe - SwingOne", 10000);
  ASSERT_NE(w, 0u) << c.err();
  server_->Key(w, XK_Next);
  ASSERT_NE(server_->Find("hostprobe - SwingTwo", 3000), 0u) << "the first scene was not skipped";
  usleep(2500000);  // two more swings: SwingTwo looked for Esc twice
  EXPECT_EQ(TraceLines(trace, "scene_end").size(), 1u);
  EXPECT_FALSE(c.Wait(0).has_value()) << "the second scene was skipped too";
  server_->Key(w, XK_Next);
  const auto code = c.Wait(5000);
  ASSERT_TRUE(code.has_value()) << "Page Down did not end the second scene";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(TraceLines(trace, "scene_end").size(), 2u);
}

TEST_F(WindowHost, F8SilencesTheSoundAndBringsItBack) {
  // SDL's disk driver: the sound card's output, in real time, into a file.
  const fs::path sound = dir_ / "sound.raw";
  Process c({HOSTPROBE_PATH}, {.cwd = scratch_.path(),
                               .env = {"DISPLAY=" + server_->name(), "WAYLAND_DISPLAY=", "HOSTPROBE_MODE=hum",
                                       "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string(), tag_}});
  const Window w = server_->Find("hostprobe - Hum", 10000);
  ASSERT_NE(w, 0u) << c.err();
  // Peak of what was played since byte `from` (16-bit samples), leaving out the first `skip_ms`.
  auto peak_since = [&](std::uintmax_t from, int skip_ms) {
    std::ifstream in(sound, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from + skip_ms * 48 * 4));
    int top = 0;
    std::int16_t v;
    while (in.read(reinterpret_cast<char*>(&v), 2)) top = std::max(top, std::abs(static_cast<int>(v)));
    return top;
  };
  usleep(500000);
  EXPECT_GT(peak_since(0, 100), 1000) << "no tone to begin with";
  server_->Key(w, XK_F8);
  usleep(100000);
  const std::uintmax_t muted = fs::file_size(sound);
  usleep(400000);
  EXPECT_EQ(peak_since(muted, 100), 0);
  server_->Key(w, XK_F8);
  usleep(100000);
  const std::uintmax_t back = fs::file_size(sound);
  usleep(400000);
  EXPECT_GT(peak_since(back, 100), 1000);
  server_->Key(w, XK_Escape);
  EXPECT_EQ(c.Wait(5000).value_or(-1), 0) << c.err();
}

TEST_F(WindowHost, TheKeyListAndNoticesAreOnScreenButNeverInTheFrames) {
  const fs::path shots = dir_ / "shots";
  Process c = StartProbe("bars", {"--scale", "2", "--screenshot-dir", shots.string()});
  const Window w = server_->Find("hostprobe - Bars", 10000);
  ASSERT_NE(w, 0u) << c.err();
  usleep(300000);
  int sw = 0, sh = 0;
  EXPECT_EQ(EdgePixels(server_->Grab(&sw, &sh), sw, 0, sh), 0);
  server_->Key(w, XK_F1);
  usleep(200000);
  std::vector<std::uint8_t> screen = server_->Grab(&sw, &sh);
  EXPECT_GT(EdgePixels(screen, sw, sh / 3, 2 * sh / 3), 400) << "no key list in the middle";
  server_->Key(w, XK_F12);
  const fs::path raw = shots / "hostprobe-Bars-0001.png";
  for (int i = 0; i < 200 && !fs::exists(shots / "hostprobe-Bars-0001-4x3.png"); ++i) usleep(10000);
  usleep(200000);
  screen = server_->Grab(&sw, &sh);
  EXPECT_GT(EdgePixels(screen, sw, 2 * sh / 3, sh), 150) << "no notice at the bottom";
  std::string error;
  std::vector<std::uint8_t> rgb(screen);
  ASSERT_TRUE(png::WriteRgb((dir_ / "window.png").string(), sw, sh, rgb.data(), &error)) << error;
  if (const char* keep = std::getenv("WINDOW_TEST_KEEP_SCREEN")) fs::copy_file(dir_ / "window.png", keep,
                                                                                fs::copy_options::overwrite_existing);
  // The screenshot is the machine's frame: the bars and nothing over them.
  int rw = 0, rh = 0;
  std::vector<std::uint8_t> pixels, palette;
  ASSERT_TRUE(png::ReadIndexed(raw.string(), &rw, &rh, &pixels, &palette, &error)) << error;
  ASSERT_EQ(pixels.size(), 320u * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(pixels[y * 320 + x], y < 100 ? 1 + x / 80 : 6) << x << "," << y;
  server_->Key(w, XK_F1);
  usleep(3500000);  // the notice's time is up, and the list is hidden
  screen = server_->Grab(&sw, &sh);
  EXPECT_EQ(EdgePixels(screen, sw, 0, sh), 0);
  server_->Key(w, XK_Escape);
  EXPECT_EQ(c.Wait(5000).value_or(-1), 0);
  EXPECT_EQ(c.out(), "key 27\n");  // no host key reached the program
}

TEST_F(WindowHost, AHintAppearsWhenASceneHasWaitedTwentySecondsForAKey) {
  const fs::path trace = dir_ / "trace.jsonl";
  Process c = StartProbe("frames", {"--scale", "2", "--trace", trace.string()});
  const Window w = server_->Find("hostprobe - Frames", 10000);
  ASSERT_NE(w, 0u) << c.err();
  usleep(300000);
  int sw = 0, sh = 0;
  EXPECT_EQ(EdgePixels(server_->Grab(&sw, &sh), sw, 2 * sh / 3, sh), 0);
  // Twenty virtual seconds: fast-forward through them (F7 shows its own notice while held).
  server_->Send(w, XK_F7, {KeyPress});
  for (int i = 0; i < 300 && TraceLines(trace, "frame").size() < 21 * 70; ++i) usleep(20000);
  server_->Send(w, XK_F7, {KeyRelease});
  ASSERT_GE(TraceLines(trace, "frame").size(), 21u * 70);
  usleep(300000);
  EXPECT_GT(EdgePixels(server_->Grab(&sw, &sh), sw, 2 * sh / 3, sh), 150) << "no hint";
  server_->Key(w, XK_Escape);
  EXPECT_EQ(c.Wait(5000).value_or(-1), 0);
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
