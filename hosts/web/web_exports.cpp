// What the page calls in the module (Module._web_*): its requests, each only
// noted for the program to take at its next poll; the F12 screenshot; and
// the check of an address's options before anything runs.
#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/launch/options.h"
#include "hosts/picture/frame_scaler.h"
#include "hosts/web/web_page.h"
#include "hosts/web/web_state.h"
#include "hosts/window/screenshot_files.h"

namespace {

constexpr int kShotWidth = 1600;  // the 4:3 screenshot, as the window's
constexpr int kShotHeight = 1200;

}  // namespace

// The page's requests: each is noted here and taken by the program at its next poll.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_next_scene() { ++hosts::web::g_requests.skips; }
EMSCRIPTEN_KEEPALIVE void web_step() { ++hosts::web::g_requests.steps; }
EMSCRIPTEN_KEEPALIVE void web_fast_forward(int on) { hosts::web::g_requests.fast = on != 0; }
EMSCRIPTEN_KEEPALIVE void web_xray(int on) { hosts::web::g_requests.xray = on != 0; }
EMSCRIPTEN_KEEPALIVE void web_restart_scene() { hosts::web::g_requests.restart = true; }
// To the scene the page names when asked (web_jump_scene).
EMSCRIPTEN_KEEPALIVE void web_jump() { hosts::web::g_requests.jump = true; }

// The frame on screen as the window's F12 saves it: the raw frame with its
// palette and the 1600x1200 picture, named for the program and scene. The
// page encodes and offers them. False before the first frame.
EMSCRIPTEN_KEEPALIVE int web_screenshot() {
  using namespace hosts;
  using namespace hosts::web;
  if (!g_host.has_shown) return 0;
  const pc::Frame& frame = *g_host.shown;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kShotWidth) * kShotHeight * 3);
  FrameScaler(kShotWidth, kShotHeight).ToRgb(frame, rgb.data());
  char number[8];
  std::snprintf(number, sizeof number, "-%04u", ++g_host.shots);
  const std::string stem = ScreenshotStem(g_host.program, g_host.scene) + number;
  web_shot(stem.c_str(), frame.pixels, frame.width, frame.height, frame.palette, rgb.data(), kShotWidth, kShotHeight);
  return 1;
}

// Whether `args` (the program, then its options, '\x01' apart) would start:
// "" when they would, else the options' one-line error.
EMSCRIPTEN_KEEPALIVE const char* web_check_options(const char* args) {
  static std::string error;
  std::vector<std::string> words;
  for (const char* p = args;;) {
    const char* end = std::strchr(p, '\x01');
    words.emplace_back(p, end ? end : p + std::strlen(p));
    if (!end) break;
    p = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  hosts::Options options;
  error.clear();
  if (!hosts::ParseOptions(static_cast<int>(words.size()), argv.data(), &options, &error) && error.empty())
    error = "refused";
  return error.c_str();
}

}  // extern "C"
