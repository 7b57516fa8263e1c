#include "hosts/window/window_host.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "hosts/host_support.h"
#include "hosts/launch/scene_restart.h"
#include "pc/run_control.h"

#if defined(__SANITIZE_ADDRESS__)
// What the system's D-Bus and GL libraries keep from SDL's start-up is
// theirs: a sanitizer build of the show does not report it as our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n"; }
#endif

namespace hosts {
namespace {

void OnWake(int) {}  // only interrupts a sleep of the worker thread

}  // namespace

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
  carry_ = DecodeCarry(spec_.handover);
  const SDL_Rect box =
      carry_ ? KeptOnDisplay({carry_->x, carry_->y, carry_->w, carry_->h}) : FirstWindowBox(spec_.scale, spec_.program);
  window_ = SDL_CreateWindow(spec_.program.c_str(), box.x, box.y, box.w, box.h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    *why_not = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kPictureUnitW + 4, kPictureUnitH + 4);
  render_ = MakeRenderPath(window_, why_not);
  if (!render_) return false;
  wake_event_ = SDL_RegisterEvents(1);
  if (carry_) {
    if (carry_->fullscreen) ToggleFullscreen();
    frames_.SetXray(carry_->xray);  // the carried box has the panel's room already
  } else {
    if (spec_.fullscreen) ToggleFullscreen();
    if (spec_.xray) ToggleXray();
  }
  Draw();  // black until the first frame
  return true;
}

std::string WindowHost::Handover() const {
  WindowCarry carry;
  carry.fullscreen = fullscreen_.on();
  const SDL_Rect box = fullscreen_.Windowed(window_);
  carry.x = box.x;
  carry.y = box.y;
  carry.w = box.w;
  carry.h = box.h;
  carry.xray = frames_.xray();
  const WindowState& state = actions_.state();
  carry.paused = state.paused;
  carry.muted = state.muted;
  carry.volume = state.volume;
  return EncodeCarry(carry);
}

void WindowHost::Wake() {
  if (wake_pending_.exchange(true)) return;
  SDL_Event e = {};
  e.type = wake_event_;
  SDL_PushEvent(&e);  // thread-safe; ends the main thread's wait
}

int WindowHost::Run(pc::ShowState& show, const std::function<int()>& program) {
  show_ = &show;
  pc::MachineState& machine = show.machine;
  pc::HostLink& link = show.link;
  std::string why;
  audio_ = AudioOutput::Open(&why);
  if (!audio_) std::fprintf(stderr, "%s: no sound (%s)\n", spec_.program.c_str(), why.c_str());
  actions_.SetSoundDevice(audio_ != nullptr);
  frames_.Attach(&link, audio_.get());
  // Paused, a restarted show stands at its scene's first frame.
  if (carry_) CarryOut(actions_.Resume(carry_->paused, carry_->muted, carry_->volume));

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

  QuitWatch watch(link);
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
    actions_.WatchSkip(SceneSkipNow(show), frames_.frame_ns(), MonotonicNs());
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

std::unique_ptr<Host> MakeWindowHost(const WindowSpec& spec, std::string* why_not) {
  auto host = std::make_unique<WindowHost>(spec);
  if (!host->Open(why_not)) return nullptr;
  return host;
}

}  // namespace hosts
