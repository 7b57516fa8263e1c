// The browser host: the program runs on the page's only thread and gives it
// back through the machine's InlineHost calls. Asyncify lets the blocking
// loops of the programs sleep (real-time pacing) and yield to the page (at
// least every kYieldMs) without a rewrite.
//
//   frame   every packet at once: its sound to Web Audio, its picture to the
//           page (only when it changed; the page paints at its own rate),
//           the x-ray panel while the page shows it
//   sleep   while ahead of the wall clock
//   poll    the page's requests (keys, next scene, frame step, fast
//           forward, a jump to a scene), the title line, the hint for a
//           scene waiting for a key, a yield when one is due (with the
//           progress of an unseen run, which sends no frames); while the
//           page is paused it holds here, so virtual time stands still
//
// The page asks through the exported web_* functions below, which only
// note the request: the program takes it at its next poll. A jump to a
// scene (the scene list, Page Up) ends the show as the window's Page Up
// does and runs the same command line again with --scene, on a fresh machine.
#include "hosts/web/web_host.h"

#include <emscripten.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dos/program.h"
#include "dos/video_bios_adapter.h"
#include "hosts/audio/audio_mixer.h"
#include "hosts/launch/options.h"
#include "hosts/launch/program_body.h"
#include "hosts/launch/scene_list.h"
#include "hosts/launch/scene_restart.h"
#include "hosts/picture/frame_scaler.h"
#include "hosts/window/screenshot_files.h"
#include "hosts/xray/xray_panel.h"
#include "pc/frame_ring.h"
#include "pc/key_queue.h"
#include "pc/machine.h"
#include "pc/run_control.h"

// The page's side (hosts/web/page/show.js).
EM_JS(void, web_packet, (const std::int16_t* stereo, int pairs, double number, int hashed, unsigned h1, unsigned h2), {
  Module.kambrelPacket(HEAP16.subarray(stereo >> 1, (stereo >> 1) + 2 * pairs), number, hashed, h1 >>> 0, h2 >>> 0);
});
EM_JS(void, web_picture, (const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette, int border), {
  Module.kambrelPicture(HEAPU8.subarray(pixels, pixels + width * height), width, height,
                        HEAPU8.subarray(palette, palette + 768), border);
});
EM_JS(void, web_panel, (const std::uint8_t* rgba, int width, int first_row, int rows), {
  Module.kambrelPanel(HEAPU8.subarray(rgba + 4 * width * first_row, rgba + 4 * width * (first_row + rows)), width,
                      first_row, rows);
});
EM_JS(double, web_shown_fps, (), { return Module.kambrelShownFps(); });
EM_JS(int, web_take_key, (), { return Module.kambrelTakeKey(); });
EM_JS(void, web_title, (const char* program, const char* scene, int unseen), {
  Module.kambrelTitle(UTF8ToString(program), UTF8ToString(scene), unseen !== 0);
});
EM_JS(void, web_notice, (const char* text, int ms), { Module.kambrelNotice(UTF8ToString(text), ms); });
EM_JS(void, web_hint, (), { Module.kambrelHint(); });
EM_JS(void, web_progress, (int active, const char* heading, int to_go, const char* passing, double virtual_s), {
  Module.kambrelProgress(active !== 0, UTF8ToString(heading), to_go, UTF8ToString(passing), virtual_s);
});
EM_JS(int, web_paused, (), { return Module.kambrelPaused() ? 1 : 0; });
EM_JS(int, web_flags, (), { return Module.kambrelFlags(); });
EM_JS(void, web_run_begins, (const char* scene), { Module.kambrelRunBegins(UTF8ToString(scene)); });
EM_JS(void, web_bad_option, (const char* text), { Module.kambrelBadOption(UTF8ToString(text)); });
EM_JS(void, web_scene_missing, (const char* scene, const char* names), {
  Module.kambrelSceneMissing(UTF8ToString(scene), UTF8ToString(names));
});
EM_JS(void, web_shot, (const char* stem, const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
                       const std::uint8_t* rgb, int wide_width, int wide_height), {
  Module.kambrelShot(UTF8ToString(stem), HEAPU8.slice(pixels, pixels + width * height), width, height,
                     HEAPU8.slice(palette, palette + 768), HEAPU8.slice(rgb, rgb + 3 * wide_width * wide_height),
                     wide_width, wide_height);
});
// The scene a jump asked for, into `into` ("" for the start). Strings come
// this way, on the program's own stack: an export called with one while the
// program sleeps would build it where the sleeping program's stack lies.
EM_JS(void, web_jump_scene, (char* into, int size), { stringToUTF8(Module.kambrelJumpScene(), into, size); });
EM_JS(void, web_ended, (int code), { Module.kambrelEnded(code); });

namespace hosts {
namespace {

constexpr int kFlagUnpaced = 1;  // run as fast as it goes (tests)
constexpr int kFlagHash = 2;     // hash every frame for the page (tests)
constexpr double kYieldMs = 12;  // the page gets its thread back at least this often
constexpr double kProgressMs = 100;  // how often an unseen run tells the page how far it is
constexpr unsigned kPausedSliceMs = 20;  // how often a paused run asks the page again
// As the window's: the panel follows every 4th frame, every frame while paused.
constexpr std::uint32_t kPanelEvery = 4;
constexpr int kShotWidth = 1600;  // the 4:3 screenshot, as the window's
constexpr int kShotHeight = 1200;
constexpr std::int64_t kHintAfterNs = 20000000000;  // virtual: a scene's wait for a key before the hint
// Autoplay of the scenes before a --scene when none was given, as natively (--list-scenes' value).
constexpr double kRunupAutoplayS = 5;

// Every frame's identity as the tests compare it: size, the palette as a PNG
// stores it (0..255) and the pixels, through two 32-bit lanes.
struct FrameHash {
  std::uint32_t a = 0x811C9DC5u, b = 0x9E3779B9u;
  void Add(std::uint8_t v) {
    a = (a ^ v) * 0x01000193u;
    b = (b ^ v) * 0x5BD1E995u;
    b ^= b >> 15;
  }
};

FrameHash HashFrame(const pc::Frame& f) {
  FrameHash h;
  for (int v : {f.width & 0xFF, f.width >> 8, f.height & 0xFF, f.height >> 8}) h.Add(static_cast<std::uint8_t>(v));
  for (std::uint8_t c : f.palette) h.Add(static_cast<std::uint8_t>((c * 255 + 31) / 63));
  const std::size_t n = static_cast<std::size_t>(f.width) * f.height;
  for (std::size_t i = 0; i < n; ++i) h.Add(f.pixels[i]);
  return h;
}

bool SamePicture(const pc::Frame& a, const pc::Frame& b) {
  return a.width == b.width && a.height == b.height && a.border == b.border &&
         std::memcmp(a.palette, b.palette, sizeof a.palette) == 0 &&
         std::memcmp(a.pixels, b.pixels, static_cast<std::size_t>(a.width) * a.height) == 0;
}

// What the page asked for since the program last looked (web_* below).
struct Requests {
  int skips = 0;        // Page Down presses
  int steps = 0;        // F6 while paused
  bool fast = false;    // F7 held
  bool xray = false;    // the panel is shown
  bool jump = false;    // start again at the scene the page names (web_jump_scene)
  bool restart = false;  // Page Up: the scene begun last, from its start
};

struct WebHost {
  pc::ShowState* show = nullptr;
  std::unique_ptr<AudioMixer> mixer;
  std::vector<std::int16_t> stereo;
  std::unique_ptr<pc::Frame> shown = std::make_unique<pc::Frame>();
  bool has_shown = false;
  bool hashing = false;
  double last_yield_ms = 0;
  std::uint32_t title_serial = ~0u;
  std::string program, scene;  // as the title line names them, for screenshot names
  bool fast = false;           // fast forward as the machine has it
  std::uint64_t hold_at_frame = 0;  // paused: frames up to this one are let through (F6)
  bool stepping = false;
  std::int64_t hint_given_for = -1;  // the key wait (its virtual start) the hint was shown for
  // The x-ray panel: drawn by the window's own code, handed over as RGBA rows.
  std::unique_ptr<XrayPanel> panel;
  std::vector<std::uint32_t> panel_argb;
  std::vector<std::uint8_t> panel_rgba;
  std::vector<std::uint8_t> panel_rows;
  std::uint32_t shots = 0;  // screenshots taken: the next number in their names
  std::int64_t last_number = -1;  // the frame taken last
  bool told_unseen = false;       // the page was last told the run is unseen
  double last_progress_ms = -1e9;
};
WebHost g_host;
Requests g_requests;
bool g_running = false;

// How far an unseen run is (a Page Down, a jump or --scene's run-up), at
// most every kProgressMs, and once when it ends: the picture stands still
// meanwhile, the page says why.
void TellProgress(bool force) {
  const SceneSkipProgress p = SceneSkipNow(*g_host.show);
  if (!p.active && !g_host.told_unseen) return;
  const double now = emscripten_get_now();
  if (p.active && p.active == g_host.told_unseen && !force && now - g_host.last_progress_ms < kProgressMs) return;
  g_host.told_unseen = p.active;
  g_host.last_progress_ms = now;
  web_progress(p.active, p.heading.c_str(), p.scenes_to_go, p.passing.c_str(), p.virtual_s);
}

// The panel's changed rows to the page, as bytes r, g, b, a.
void SendPanel(const pc::FramePacket& packet) {
  if (!g_host.panel) {
    g_host.panel = std::make_unique<XrayPanel>();
    g_host.panel_argb.assign(static_cast<std::size_t>(kXrayPanelWidth) * kXrayPanelHeight, 0);
    g_host.panel_rgba.assign(g_host.panel_argb.size() * 4, 0);
  }
  g_host.panel_rows.assign(kXrayPanelHeight, 0);
  g_host.panel->Render(packet, XrayInfoOf(g_host.show->link, web_shown_fps()), g_host.panel_argb.data(),
                       kXrayPanelWidth, g_host.panel_rows.data());
  int first = -1;
  for (int y = 0; y <= kXrayPanelHeight; ++y) {
    const bool row = y < kXrayPanelHeight && g_host.panel_rows[y];
    if (row && first < 0) first = y;
    if (row || first < 0) continue;
    for (int r = first; r < y; ++r)
      for (int x = 0; x < kXrayPanelWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(r) * kXrayPanelWidth + x;
        const std::uint32_t p = g_host.panel_argb[i];
        std::uint8_t* out = &g_host.panel_rgba[4 * i];
        out[0] = static_cast<std::uint8_t>(p >> 16);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p);
        out[3] = 255;
      }
    web_panel(g_host.panel_rgba.data(), kXrayPanelWidth, first, y - first);
    first = -1;
  }
}

// The link's semaphores are no-ops without threads (emscripten's stubs):
// the slot counters tell what is filled.
void OnFrame() {
  pc::HostLink& link = g_host.show->link;
  while (const pc::FramePacket* filled = pc::FilledFrameSlot(link)) {
    const pc::FramePacket& packet = *filled;
    // The first frame after an unseen run (Page Down, a jump): its sound starts
    // here, as a --scene run's does; the stretch not seen is never mixed (a
    // blocking half minute of it at a time in the page).
    const auto number = static_cast<std::int64_t>(packet.number);
    if (g_host.last_number >= 0 && number != g_host.last_number + 1) g_host.mixer = std::make_unique<AudioMixer>();
    g_host.last_number = number;
    g_host.stereo.clear();
    const int pairs = g_host.mixer->TakeFrame(packet, &g_host.stereo);
    const FrameHash hash = g_host.hashing ? HashFrame(packet.frame) : FrameHash{};
    web_packet(g_host.stereo.data(), pairs, static_cast<double>(packet.number), g_host.hashing, hash.a, hash.b);
    if (!g_host.has_shown || !SamePicture(packet.frame, *g_host.shown)) {
      pc::Frame& s = *g_host.shown;
      s.width = packet.frame.width;
      s.height = packet.frame.height;
      s.border = packet.frame.border;
      std::memcpy(s.palette, packet.frame.palette, sizeof s.palette);
      std::memcpy(s.pixels, packet.frame.pixels, static_cast<std::size_t>(s.width) * s.height);
      g_host.has_shown = true;
      web_picture(s.pixels, s.width, s.height, s.palette, s.border);
    }
    if (g_requests.xray && packet.xray.has_memory) SendPanel(packet);
    pc::ReleaseFrame(link);
  }
}

void Sleep(std::int64_t ns) {
  emscripten_sleep(static_cast<unsigned>(ns / 1000000));
  g_host.last_yield_ms = emscripten_get_now();
}

// Paused, the program waits at a poll, between two of its steps: nothing of
// its own is cut short, and its pacing starts afresh from the resume. A
// frame step lets the program on until its next frame has gone out.
void HoldWhilePaused() {
  pc::MachineState& state = g_host.show->machine;
  pc::HostLink& link = g_host.show->link;
  if (!web_paused()) {
    g_host.stepping = false;
    link.memory_every = g_requests.xray ? kPanelEvery : 0;
    return;
  }
  if (g_host.stepping && state.clock.frames < g_host.hold_at_frame) return;
  g_host.stepping = false;
  bool held = false;
  while (web_paused() && !link.quit.load() && !g_requests.jump && !g_requests.restart) {
    // The panel follows every frame while paused, as the window's.
    link.memory_every = g_requests.xray ? 1 : 0;
    if (g_requests.steps > 0) {
      --g_requests.steps;
      g_host.stepping = true;
      g_host.hold_at_frame = state.clock.frames + 1;
      break;
    }
    held = true;
    emscripten_sleep(kPausedSliceMs);
  }
  link.memory_every = g_requests.xray ? (web_paused() ? 1 : kPanelEvery) : 0;
  if (held) state.clock.off_wall_clock = true;
  g_host.last_yield_ms = emscripten_get_now();
}

// A scene that has looked for a key for 20 virtual seconds and found none
// gets a hint, as in the window: many wait for Esc for ever.
void WatchForAWaitingScene() {
  const pc::KeyboardState& k = g_host.show->machine.keyboard;
  const std::int64_t since = k.key_wait_since_ns.load(std::memory_order_relaxed);
  const std::int64_t polled = k.empty_poll_ns.load(std::memory_order_relaxed);
  const std::int64_t now = g_host.show->machine.clock.now_ns;
  if (since < 0 || since == g_host.hint_given_for || now - since < kHintAfterNs) return;
  if (polled < since || now - polled > 1000000000) return;  // not looking for a key now
  g_host.hint_given_for = since;
  web_hint();
}

void Poll() {
  HoldWhilePaused();
  pc::ShowState& show = *g_host.show;
  pc::HostLink& link = show.link;
  const bool unseen = link.unseen.load(std::memory_order_relaxed);
  pc::KeyQueue queue(show.machine.keyboard);
  // Keys of the page are dropped on the unseen way to a scene, as the window's.
  for (int code; (code = web_take_key()) >= 0;)
    if (!unseen) queue.Push(static_cast<std::uint8_t>(code));
  // Page Down, in every scene and between them; presses add up, unseen or not.
  bool pressed = false;
  for (; g_requests.skips > 0; --g_requests.skips) pressed |= RequestNextScene(show) > 0;
  if (g_requests.fast != g_host.fast) {
    g_host.fast = g_requests.fast;
    pc::SetUnpaced(link, g_host.fast);
  }
  if (g_requests.restart) {
    g_requests.restart = false;
    RequestSceneRestart(show);  // nothing while unseen: no scene is on screen yet
  }
  if (g_requests.jump) {
    int running = 0;
    link.quit.compare_exchange_strong(running, kSceneRestartQuit);
  }
  const std::uint32_t serial = link.title_serial.load(std::memory_order_acquire);
  if (serial != g_host.title_serial) {
    g_host.title_serial = serial;
    char program[sizeof link.program + 1] = {}, scene[sizeof link.scene + 1] = {};
    std::memcpy(program, link.program, sizeof link.program);
    std::memcpy(scene, link.scene, sizeof link.scene);
    g_host.program = program;
    g_host.scene = scene;
    web_title(program, scene, link.unseen.load(std::memory_order_relaxed));
  }
  if (!unseen) WatchForAWaitingScene();
  const double now = emscripten_get_now();
  const bool yield_due = now - g_host.last_yield_ms >= kYieldMs;
  if (pressed || yield_due || unseen != g_host.told_unseen) TellProgress(pressed);
  if (yield_due) {
    emscripten_sleep(0);
    g_host.last_yield_ms = emscripten_get_now();
  }
}

const pc::InlineHost kInlineHost{OnFrame, Sleep, Poll};

// A child runs through its own entry, as its executable's main would.
std::function<int()> FindProgram(const std::string& name) {
  for (int i = 0; i < kWebProgramCount; ++i) {
    if (name != kWebPrograms[i].name) continue;
    const auto entry = kWebPrograms[i].entry;
    return [entry, name] {
      std::string arg0 = name;
      char* argv[] = {arg0.data(), nullptr};
      return entry(1, argv);
    };
  }
  return {};
}

template <std::size_t N>
bool CopyString(char (&into)[N], const std::string& from, const char* option) {
  if (from.size() >= N) {
    std::fprintf(stderr, "%s: value too long (at most %zu characters)\n", option, N - 1);
    return false;
  }
  std::memcpy(into, from.c_str(), from.size() + 1);
  return true;
}

// The machine powered on afresh for one run of the show, from power-on or
// (`scene`) unseen up to that scene, as a native run with --scene.
bool PowerOnForRun(pc::ShowState* show, const Options& options, const std::string& scene,
                   const dos::ProgramInfo& info) {
  show->~ShowState();
  new (show) pc::ShowState();
  pc::MachineConfig& config = show->machine.config;
  ConfigureMachine(options, &config);
  const std::string dir = options.dir.empty() ? "/show" : options.dir;
  if (!CopyString(config.dir, dir, "--dir") || !CopyString(config.trace_path, options.trace_path, "--trace") ||
      !CopyString(config.keys, options.keys, "--keys") || !CopyString(config.start_scene, scene, "--scene"))
    return false;
  show->link.unseen = !scene.empty();
  config.runup_autoplay_ns = config.autoplay_ns ? config.autoplay_ns : static_cast<std::int64_t>(kRunupAutoplayS * 1e9);
  if (!options.trace_path.empty()) close(open(options.trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot enter the show's directory %s\n", info.name, dir.c_str());
    return false;
  }
  config.realtime = !(web_flags() & kFlagUnpaced);
  g_host.show = show;
  g_host.mixer = std::make_unique<AudioMixer>();
  g_host.has_shown = false;
  g_host.title_serial = ~0u;
  g_host.fast = false;
  g_host.stepping = false;
  g_host.hint_given_for = -1;
  g_host.panel.reset();  // a fresh machine: the panel draws all of itself
  g_host.last_number = -1;
  g_host.told_unseen = false;
  g_host.last_progress_ms = -1e9;
  PowerOn(*show, info);
  show->link.wants_frames = true;
  show->link.memory_every = g_requests.xray ? kPanelEvery : 0;
  pc::SetUnpaced(show->link, g_requests.fast);
  g_host.fast = g_requests.fast;
  g_host.last_yield_ms = emscripten_get_now();
  return true;
}

}  // namespace

int RunWebProgram(int argc, char** argv, const dos::ProgramInfo& info, int (*body)()) {
  if (g_running) return RunProgramBody(*g_host.show, info, body);

  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s\n", info.name, error.c_str());
    web_bad_option(error.c_str());
    return 2;
  }
  if (options.headless || !options.frames_dir.empty() || !options.record_path.empty()) {
    std::fprintf(stderr, "%s: --headless, --frames and --record need the native build\n", info.name);
    return 2;
  }
  g_host.hashing = web_flags() & kFlagHash;
  // Lives as long as the page: a child may still look at it while the top program unwinds.
  static pc::ShowState* const show = new pc::ShowState();
  std::string scene = options.scene;
  int code = 2;
  for (;;) {
    if (!PowerOnForRun(show, options, scene, info)) return 2;
    web_run_begins(scene.c_str());
    pc::SetInlineHost(&kInlineHost);
    dos::RunChildrenInProcess(FindProgram);
    g_running = true;
    code = RunProgramBody(*show, info, body);
    g_running = false;
    g_host.stereo.clear();
    const int pairs = g_host.mixer->Finish(&g_host.stereo);
    web_packet(g_host.stereo.data(), pairs, -1, 0, 0, 0);
    pc::SetInlineHost(nullptr);
    dos::RunChildrenInProcess(nullptr);
    pc::DestroyFrameRing(show->link);
    // Again, at the scene asked for: the list's jump, or Page Up's scene begun last.
    if (g_requests.jump && show->link.quit.load() == kSceneRestartQuit) {
      g_requests.jump = false;
      char name[sizeof show->machine.config.start_scene] = {};
      web_jump_scene(name, sizeof name);
      scene = name;
      continue;
    }
    g_requests.jump = false;
    if (std::string again; SceneRestartWanted(*show, &again)) {
      scene = again;
      continue;
    }
    // A Page Down past the last scene runs to the end unseen: a normal end.
    if (StartSceneMissed(*show)) {
      const std::string names = SceneNames(ScenesBegun(show->scenes));
      std::fprintf(stderr, "%s: --scene: no scene \"%s\" in this run; its scenes are %s\n", info.name, scene.c_str(),
                   names.c_str());
      web_scene_missing(scene.c_str(), names.c_str());
      return 2;
    }
    return code;
  }
}

}  // namespace hosts

namespace dos {

int WebProgramMain(int argc, char** argv, const ProgramInfo& info, int (*body)()) {
  return hosts::RunWebProgram(argc, argv, info, body);
}

}  // namespace dos

// The page's requests: each is noted here and taken by the program at its next poll.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_next_scene() { ++hosts::g_requests.skips; }
EMSCRIPTEN_KEEPALIVE void web_step() { ++hosts::g_requests.steps; }
EMSCRIPTEN_KEEPALIVE void web_fast_forward(int on) { hosts::g_requests.fast = on != 0; }
EMSCRIPTEN_KEEPALIVE void web_xray(int on) { hosts::g_requests.xray = on != 0; }
EMSCRIPTEN_KEEPALIVE void web_restart_scene() { hosts::g_requests.restart = true; }
// To the scene the page names when asked (web_jump_scene).
EMSCRIPTEN_KEEPALIVE void web_jump() { hosts::g_requests.jump = true; }

// The frame on screen as the window's F12 saves it: the raw frame with its
// palette and the 1600x1200 picture, named for the program and scene. The
// page encodes and offers them. False before the first frame.
EMSCRIPTEN_KEEPALIVE int web_screenshot() {
  using namespace hosts;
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

// Emscripten's C library declares prctl but has none; like its fork, it
// fails here. Children never get that far: they run in-process.
extern "C" int prctl(int, ...) {
  errno = ENOSYS;
  return -1;
}

// The page runs `PROGRAM [options]`.
int main(int argc, char** argv) {
  int code = 2;
  if (argc < 2) {
    std::fprintf(stderr, "usage: PROGRAM [options]\n");
  } else {
    bool found = false;
    for (int i = 0; i < hosts::kWebProgramCount && !found; ++i) {
      if (std::strcmp(argv[1], hosts::kWebPrograms[i].name) != 0) continue;
      found = true;
      code = hosts::kWebPrograms[i].entry(argc - 1, argv + 1);
    }
    if (!found) std::fprintf(stderr, "%s: no such program\n", argv[1]);
  }
  web_ended(code);
  return code;
}
