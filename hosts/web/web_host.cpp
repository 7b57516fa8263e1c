// The browser host: the program runs on the page's only thread and gives it
// back through the machine's InlineHost calls. Asyncify lets the blocking
// loops of the programs sleep (real-time pacing) and yield to the page
// without a rewrite.
//
//   frame   every packet at once: its sound, picture and x-ray panel to the
//           page (web_frames.cpp)
//   sleep   while ahead of the wall clock (web_poll.cpp)
//   poll    the page's requests, noted by its calls (web_exports.cpp); a
//           yield when one is due; the hold while paused (web_poll.cpp)
//
// This part runs the programs: it checks the options, powers the machine on
// for each run and starts it. A jump to a scene (the scene list, Page Up)
// ends the show as the window's Page Up does and runs the same command line
// again with --scene, on a fresh machine.
#include "hosts/web/web_host.h"

#include <emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "dos/program.h"
#include "hosts/launch/options.h"
#include "hosts/launch/program_body.h"
#include "hosts/launch/scene_list.h"
#include "hosts/launch/scene_restart.h"
#include "hosts/web/web_page.h"
#include "hosts/web/web_state.h"
#include "pc/frame_ring.h"
#include "pc/machine.h"
#include "pc/run_control.h"

namespace hosts {

namespace web {
WebHost g_host;
Requests g_requests;
}  // namespace web

using namespace web;

namespace {

constexpr int kFlagUnpaced = 1;  // run as fast as it goes (tests)
constexpr int kFlagHash = 2;     // hash every frame for the page (tests)
// Autoplay of the scenes before a --scene when none was given, as natively (--list-scenes' value).
constexpr double kRunupAutoplayS = 5;

bool g_running = false;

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
