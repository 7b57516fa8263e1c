// The window: SDL2 on the main thread, the program on a worker thread.
//
//   worker thread   runs the top program (children run in their own processes)
//   main thread     takes every frame packet as it comes (window_frames.h:
//                   the machine holds itself to the wall clock): its sound to
//                   the card, its changed pixels into the picture; then SDL
//                   events (keys, close, resize), the host's own keys
//                   (window_actions.h) and notices over the picture
//                   (window_overlay.h); hands what changed to the render path
//                   (window_render.h)
//   frame thread    only where the render path's Show waits for the
//                   display's refresh: takes the frames in the main thread's
//                   place and wakes it, so neither sound nor the machine
//                   waits on the display
//   screenshot      a short-lived thread writing the PNGs of F12 (window_screenshot.h)
//
// The window's size, render path and full screen: window_display.h.
//
// Frames taken on the main thread save a thread's wake-up and a hand-over of
// the picture between cores every frame: on a virtual machine the wake-ups
// alone cost more than drawing the picture.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "hosts/audio/audio_output.h"
#include "hosts/host.h"
#include "hosts/host_support.h"
#include "hosts/launch/scene_restart.h"
#include "hosts/window/host_keys.h"
#include "hosts/window/scene_list_fetch.h"
#include "hosts/window/screenshot_files.h"
#include "hosts/window/window_actions.h"
#include "hosts/window/window_display.h"
#include "hosts/window/window_frames.h"
#include "hosts/window/window_overlay.h"
#include "hosts/window/window_picture.h"
#include "hosts/window/window_render.h"
#include "hosts/window/window_screenshot.h"
#include "pc/key_queue.h"
#include "pc/run_control.h"

#if defined(__SANITIZE_ADDRESS__)
// What the system's D-Bus and GL libraries keep from SDL's start-up is
// theirs: a sanitizer build of the show does not report it as our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n"; }
#endif

namespace hosts {
namespace {

void OnWake(int) {}  // only interrupts a sleep of the worker thread

class WindowHost : public Host {
 public:
  explicit WindowHost(WindowSpec spec) : spec_(std::move(spec)) {}
  ~WindowHost() override;

  bool Open(std::string* why_not);
  int Run(pc::MachineState& machine, const std::function<int()>& program) override;

 private:
  void ToggleXray();
  void Wake();
  void HandleEvent(const SDL_Event& e);
  void HandleKey(const SDL_KeyboardEvent& key);
  bool HandleMenuKey(const SDL_KeyboardEvent& key);
  void FetchSceneList();
  void PollSceneList();
  void CarryOut(std::uint32_t requests);
  void ToggleFullscreen();
  void TakeScreenshot();
  void FinishScreenshot(bool wait);
  void UpdateTitle();
  void Draw();

  WindowSpec spec_;
  pc::MachineState* machine_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<RenderPath> render_;
  std::uint32_t wake_event_ = 0;
  std::atomic<bool> wake_pending_{false};
  bool fullscreen_ = false;
  bool closed_ = false;
  bool redraw_ = true;          // the window changed: the render path draws everything
  bool suppress_text_ = false;  // the key press was taken whole (Ctrl/Alt+key, host keys)
  bool listed_ = false;         // the scene menu has the running order
  std::uint32_t title_serial_ = ~0u;
  std::string title_program_, title_scene_;  // for screenshot names

  WindowActions actions_;  // the host's own keys (main thread)
  Overlay overlay_;        // their notices and key list over the picture
  std::unique_ptr<AudioOutput> audio_;
  std::atomic<bool> worker_done_{false};
  WindowFrames frames_;
  SceneListFetch scene_list_;  // the scene menu's running order, asked for on its first opening
  ScreenshotWriter screenshots_;
};

WindowHost::~WindowHost() {
  audio_.reset();
  render_.reset();
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool WindowHost::Open(std::string* why_not) {
  // A display is an X server or a Wayland compositor; other drivers only
  // when asked for by name (SDL_VIDEODRIVER=kmsdrm on a bare console).
  auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
  const bool driver_named = set("SDL_VIDEODRIVER");
  if (!driver_named && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
    *why_not = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // The show handles SIGINT and SIGTERM itself (every program ends at its next step).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *why_not = SDL_GetError();
    return false;
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!driver_named && driver != "x11" && driver != "wayland") {
    *why_not = "no X or Wayland display could be opened";
    return false;
  }
  int scale = spec_.scale ? spec_.scale : ScaleToFit();
  SDL_Rect desktop;
  if (spec_.scale && FitScale(spec_.scale, &desktop) < spec_.scale) {
    // Cut down, not refused: a command line made for a larger monitor still plays.
    scale = FitScale(spec_.scale, &desktop);
    std::fprintf(stderr, "%s: --scale %d is larger than the desktop (%dx%d); using %d\n", spec_.program.c_str(),
                 spec_.scale, desktop.w, desktop.h, scale);
  }
  const int ph = kPictureUnitH * scale, pw = kPictureUnitW * scale, b = BorderFor(ph);
  window_ = SDL_CreateWindow(spec_.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw + 2 * b,
                             ph + 2 * b, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    *why_not = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kPictureUnitW + 4, kPictureUnitH + 4);
  render_ = MakeRenderPath(window_, why_not);
  if (!render_) return false;
  wake_event_ = SDL_RegisterEvents(1);
  if (spec_.fullscreen) ToggleFullscreen();
  if (spec_.xray) ToggleXray();
  Draw();  // black until the first frame
  return true;
}

void WindowHost::Wake() {
  if (wake_pending_.exchange(true)) return;
  SDL_Event e = {};
  e.type = wake_event_;
  SDL_PushEvent(&e);  // thread-safe; ends the main thread's wait
}

int WindowHost::Run(pc::MachineState& machine, const std::function<int()>& program) {
  machine_ = &machine;
  pc::HostLink& link = machine.link;
  std::string why;
  audio_ = AudioOutput::Open(&why);
  if (!audio_) std::fprintf(stderr, "%s: no sound (%s)\n", spec_.program.c_str(), why.c_str());
  actions_.SetSoundDevice(audio_ != nullptr);
  frames_.Attach(&link, audio_.get());

  // Real time from here: the window is up, the clock starts now.
  machine.config.realtime = true;
  machine.clock.wall_epoch_ns = MonotonicNs() - machine.clock.now_ns;
  link.memory_every = frames_.xray() ? WindowFrames::kPanelEvery : 0;
  link.wants_frames = true;

  struct sigaction sa = {};
  sa.sa_handler = OnWake;  // no SA_RESTART: a sleep ends early
  sigaction(SIGUSR2, &sa, nullptr);

  int code = 0;
  std::exception_ptr failure;
  const bool frames_here = !render_->ShowWaits();
  std::thread frames;
  if (!frames_here) frames = std::thread([this] { frames_.Loop(worker_done_, [this] { Wake(); }); });
  std::thread worker([&] {
    try {
      code = program();
    } catch (...) {
      failure = std::current_exception();
    }
    worker_done_ = true;
    Wake();
  });

  QuitWatch watch(machine);
  std::int64_t last_nudge = -1;  // 100 ms steps since the quit request
  SDL_StartTextInput();
  while (!worker_done_) {
    SDL_Event e;
    if (frames_here) {
      frames_.Take(20);  // the frames pace the loop; events are looked at after each
      while (SDL_PollEvent(&e)) HandleEvent(e);
    } else if (SDL_WaitEventTimeout(&e, 20)) {
      HandleEvent(e);
      while (SDL_PollEvent(&e)) HandleEvent(e);
    }
    FinishScreenshot(false);
    if (watch.Poll()) {
      if (last_nudge < 0) pc::WakeHeld(link);  // a paused program sees the request at once
      // A long sleep of the program (a held real-time Delay) is cut short so it sees the request.
      if (watch.since_ms() / 100 != last_nudge) {
        last_nudge = watch.since_ms() / 100;
        pthread_kill(worker.native_handle(), SIGUSR2);
      }
      if (watch.since_ms() > 900 && !worker_done_) {
        std::fprintf(stderr, "%s: the program did not stop; ending it\n", spec_.program.c_str());
        std::fflush(nullptr);
        std::_Exit(closed_ ? 0 : link.quit.load());
      }
    }
    UpdateTitle();
    const pc::KeyboardState& k = machine.keyboard;
    actions_.Watch({k.key_wait_since_ns.load(std::memory_order_relaxed),
                    k.empty_poll_ns.load(std::memory_order_relaxed), frames_.frame_ns()},
                   MonotonicNs());
    actions_.WatchSkip(SceneSkipNow(machine), frames_.frame_ns(), MonotonicNs());
    PollSceneList();
    overlay_.SetNotice(actions_.NoticeText(MonotonicNs()));
    Draw();
  }
  worker.join();
  if (frames.joinable()) {
    frames.join();
  } else {
    while (frames_.Take(0) > 0) {}  // the sound of the last frames
  }
  FinishScreenshot(true);
  link.wants_frames = false;
  if (failure) std::rethrow_exception(failure);
  return closed_ ? 0 : code;
}

void WindowHost::Draw() {
  if (!frames_.Hand(overlay_, *render_, redraw_)) return;
  redraw_ = false;
  render_->Show();
  frames_.CountShown();
}

// The panel on or off; the window widens or narrows by the panel's width
// so the picture keeps its size, where the display has room for it.
void WindowHost::ToggleXray() {
  const bool on = !frames_.xray();
  if (machine_) machine_->link.memory_every = on ? WindowFrames::kPanelEvery : 0;
  frames_.SetXray(on);
  if (!fullscreen_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const PictureRect r = Layout(w, h, !on);
    ResizeOnDisplay(window_, on ? w + r.w / 3 : w - r.w / 4, h);
  }
  redraw_ = true;
}

void WindowHost::HandleEvent(const SDL_Event& e) {
  if (e.type == wake_event_) {
    wake_pending_ = false;
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      if (!machine_->link.quit.load()) machine_->link.quit = kWindowClosedQuit;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        closed_ = true;
        if (!machine_->link.quit.load()) machine_->link.quit = kWindowClosedQuit;
      }
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) CarryOut(actions_.FocusLost());
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      HandleKey(e.key);
      break;
    case SDL_KEYUP:
      if (const HostKey* k = FindHostKey(e.key.keysym.sym, e.key.keysym.mod)) CarryOut(actions_.Release(k->action));
      break;
    case SDL_TEXTINPUT:
      if (!suppress_text_) {
        if (const std::uint8_t code = DosCodeForText(e.text.text)) PushHostKey(*machine_, code);
      }
      break;
    default: break;
  }
}

void WindowHost::HandleKey(const SDL_KeyboardEvent& e) {
  const SDL_Keycode key = e.keysym.sym;
  const int mod = e.keysym.mod;
  suppress_text_ = false;
  if (actions_.state().scene_menu_shown && HandleMenuKey(e)) {
    suppress_text_ = true;
    return;
  }
  if (const HostKey* host_key = FindHostKey(key, mod)) {
    suppress_text_ = true;
    CarryOut(actions_.Press(host_key->action, e.repeat != 0, MonotonicNs()));
    return;
  }
  std::uint8_t codes[2];
  const int n = DosCodesForKey(key, mod, codes);
  for (int i = 0; i < n; ++i) PushHostKey(*machine_, codes[i]);
  if (n > 0 && (mod & (KMOD_CTRL | KMOD_ALT))) suppress_text_ = true;
}

// The scene menu's keys; while it is open no key reaches the program.
bool WindowHost::HandleMenuKey(const SDL_KeyboardEvent& e) {
  const bool alt = e.keysym.mod & KMOD_ALT;
  MenuKey k;
  switch (e.keysym.sym) {
    case SDLK_UP: k = MenuKey::kUp; break;
    case SDLK_DOWN: k = MenuKey::kDown; break;
    case SDLK_PAGEUP: k = MenuKey::kPageUp; break;
    case SDLK_PAGEDOWN: k = MenuKey::kPageDown; break;
    case SDLK_HOME: k = MenuKey::kHome; break;
    case SDLK_END: k = MenuKey::kEnd; break;
    case SDLK_ESCAPE: k = MenuKey::kClose; break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (alt) return false;  // Alt+Enter: full screen
      k = MenuKey::kEnter;
      break;
    default: return !FindHostKey(e.keysym.sym, e.keysym.mod);  // the host's other keys work on
  }
  CarryOut(actions_.Menu(k));
  return true;
}

// The running order as --list-scenes gives it, for this run's seed and autoplay.
void WindowHost::FetchSceneList() {
  std::vector<std::string> args = {"/proc/self/exe", "--list-scenes"};
  const pc::MachineConfig& config = machine_->config;
  if (config.seeded) args.insert(args.end(), {"--seed", std::to_string(config.seed)});
  if (config.autoplay_ns > 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.9g", static_cast<double>(config.autoplay_ns) / 1e9);
    args.insert(args.end(), {"--autoplay", seconds});
  }
  scene_list_.Start(args);
}

void WindowHost::PollSceneList() {
  std::string table, failure;
  if (!scene_list_.started() || !scene_list_.Poll(&table, &failure) || listed_) return;
  listed_ = true;
  actions_.Scenes(table, failure);
  if (actions_.state().scene_menu_shown) overlay_.SetPanel(actions_.PanelLines());
}

// What the host's keys ask of the window and the machine.
void WindowHost::CarryOut(std::uint32_t requests) {
  pc::HostLink& link = machine_->link;
  const WindowState& state = actions_.state();
  if (requests & kShowPanel) overlay_.SetPanel(actions_.PanelLines());
  if (requests & kFetchScenes) FetchSceneList();
  if (requests & kJumpScene) actions_.Jumped(RequestSceneJump(*machine_, actions_.jump_target()), MonotonicNs());
  if (requests & kToggleXray) ToggleXray();
  if (requests & kRestartScene) RequestSceneRestart(*machine_);
  if (requests & kHandPause) pc::SetPaused(link, state.paused);
  if (requests & kStepFrame) pc::StepOneFrame(link);
  if (requests & kHandPacing) pc::SetUnpaced(link, state.fast_forward);
  if (requests & kHandSound) frames_.SetSound(state.muted, state.volume);
  if (requests & kNextScene) actions_.NextScene(RequestNextScene(*machine_), MonotonicNs());
  if (requests & kToggleFullscreen) ToggleFullscreen();
  if (requests & kScreenshot) TakeScreenshot();
}

void WindowHost::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  if (fullscreen_ ? !EnterFullscreen(window_) : SDL_SetWindowFullscreen(window_, 0) != 0) fullscreen_ = false;
  redraw_ = true;
}

void WindowHost::UpdateTitle() {
  const pc::HostLink& link = machine_->link;
  const std::uint32_t serial = link.title_serial.load(std::memory_order_acquire);
  if (serial == title_serial_) return;
  title_serial_ = serial;
  char program[sizeof link.program + 1] = {}, scene[sizeof link.scene + 1] = {};
  std::memcpy(program, link.program, sizeof link.program);
  std::memcpy(scene, link.scene, sizeof link.scene);
  std::string title = program[0] ? program : spec_.program;
  if (scene[0]) title += std::string(" - ") + scene;
  title_program_ = program[0] ? program : spec_.program;
  title_scene_ = scene;
  actions_.SetScene(scene, static_cast<double>(__atomic_load_n(&machine_->clock.now_ns, __ATOMIC_RELAXED)) / 1e9);
  SDL_SetWindowTitle(window_, title.c_str());
}

// The frame shown now, named for the program and scene.
void WindowHost::TakeScreenshot() {
  FinishScreenshot(true);  // one at a time: the next name depends on the files written
  auto copy = std::make_shared<pc::Frame>();  // 256 kB: not on the stack
  if (!frames_.CopyLast(copy.get())) return;
  screenshots_.Start(copy, spec_.screenshot_dir,
                     ScreenshotStem(title_program_.empty() ? spec_.program : title_program_, title_scene_));
}

void WindowHost::FinishScreenshot(bool wait) {
  const ScreenshotWriter::Outcome outcome = screenshots_.Finish(wait, spec_.program);
  if (!outcome.finished) return;
  // A failure is said on stderr (by Finish) and over the picture; the show goes on.
  if (outcome.ok)
    actions_.ScreenshotSaved(outcome.name + " in " + spec_.screenshot_dir, MonotonicNs());
  else
    actions_.ScreenshotFailed(outcome.reason, MonotonicNs());
}

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const WindowSpec& spec, std::string* why_not) {
  auto host = std::make_unique<WindowHost>(spec);
  if (!host->Open(why_not)) return nullptr;
  return host;
}

}  // namespace hosts
