// The window: SDL2 on the main thread, the program on a worker thread.
//
//   worker thread   runs the top program (children run in their own processes)
//   main thread     takes every frame packet as it comes (the machine holds
//                   itself to the wall clock): its sound to the audio queue,
//                   its changed pixels into the picture; then SDL events
//                   (keys, close, resize), the host's own keys (host_keys.h)
//                   and notices over the picture (window_overlay.h); hands
//                   what changed to the render path (window_render.h)
//   frame thread    only where the render path's Show waits for the
//                   display's refresh: takes the frames in the main thread's
//                   place and wakes it, so neither sound nor the machine
//                   waits on the display
//   screenshot      a short-lived thread writing the PNGs of F12
//
// Frames taken on the main thread save a thread's wake-up and a hand-over of
// the picture between cores every frame: on a virtual machine the wake-ups
// alone cost more than drawing the picture.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/audio/audio_mixer.h"
#include "hosts/audio/audio_output.h"
#include "hosts/frame_link.h"
#include "hosts/picture/frame_scaler.h"
#include "hosts/host.h"
#include "hosts/window/host_keys.h"
#include "hosts/host_support.h"
#include "hosts/picture/png_writer.h"
#include "hosts/launch/scene_restart.h"
#include "hosts/window/screenshot_files.h"
#include "hosts/window/window_overlay.h"
#include "hosts/window/window_picture.h"
#include "hosts/window/window_render.h"
#include "hosts/xray/xray_panel.h"
#include "pc/key_queue.h"
#include "pc/run_control.h"

#if defined(__SANITIZE_ADDRESS__)
// What the system's D-Bus and GL libraries keep from SDL's start-up is
// theirs: a sanitizer build of the show does not report it as our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n"; }
#endif

namespace platform {
namespace {

constexpr int kPictureUnitW = 320;  // the picture is N of these wide ...
constexpr int kPictureUnitH = 240;  // ... and N high: 4:3
constexpr int kShotWidth = 1600;    // aspect-correct screenshot: 320x200 as 5x6 blocks
constexpr int kShotHeight = 1200;
constexpr int kVolumeStep = 10;               // percent
constexpr std::int64_t kNoticeMs = 2000;      // a notice's time on screen
constexpr std::int64_t kHintAfterNs = 20000000000;  // virtual: a scene's wait for a key before the hint
constexpr std::int64_t kHintMs = 8000;
constexpr char kHint[] = "Esc: next scene   F1: keys";
// The x-ray panel follows every 4th frame (17.5 a second, every frame while
// paused): its figures are read, not watched, and a copy of video memory a
// frame would cost more than the picture.
constexpr std::uint32_t kPanelEvery = 4;

void CopyFrame(const Frame& from, Frame* to) {
  to->width = from.width;
  to->height = from.height;
  to->border = from.border;
  std::memcpy(to->palette, from.palette, sizeof to->palette);
  std::memcpy(to->pixels, from.pixels, static_cast<std::size_t>(from.width) * from.height);
}

void OnWake(int) {}  // only interrupts a sleep of the worker thread

// A DRM device node (/dev/dri/card0, renderD128, ...): where a GPU could be.
bool HasGraphicsDevice() {
  std::error_code error;
  return !std::filesystem::is_empty("/dev/dri", error) && !error;
}

class WindowHost : public Host {
 public:
  explicit WindowHost(WindowSpec spec) : spec_(std::move(spec)) {}
  ~WindowHost() override;

  bool Open(std::string* why_not);
  int Run(MachineState& machine, const std::function<int()>& program) override;

 private:
  int ScaleToFit() const;
  bool OpenRenderPath(std::string* why_not);
  void FrameLoop();
  int TakeFrames(int timeout_ms, bool* news = nullptr);
  bool ComposeFrame(const FramePacket& packet);
  void ToggleXray();
  void CountShown();
  void Wake();
  void HandleEvent(const SDL_Event& e);
  void HandleKey(const SDL_KeyboardEvent& key);
  void Do(HostAction action);
  void SetFastForward(bool on);
  void Notify(const std::string& text, std::int64_t ms = kNoticeMs);
  void WatchForAWaitingScene();
  void UpdateNotice();
  void ToggleFullscreen();
  void TakeScreenshot();
  void FinishScreenshot(bool wait);
  void UpdateTitle();
  void Draw();

  WindowSpec spec_;
  MachineState* machine_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<RenderPath> render_;
  std::uint32_t wake_event_ = 0;
  std::atomic<bool> wake_pending_{false};
  bool fullscreen_ = false;
  bool closed_ = false;
  bool redraw_ = true;          // the window changed: the render path draws everything
  bool suppress_text_ = false;  // the key press was taken whole (Ctrl/Alt+key, host keys)
  std::uint32_t title_serial_ = ~0u;
  std::string title_program_, title_scene_;  // for screenshot names

  // The host's own keys and notices (main thread).
  Overlay overlay_;
  bool key_list_shown_ = false;
  bool paused_ = false;
  bool fast_forward_ = false;
  std::string notice_;
  std::int64_t notice_until_ns_ = 0;  // CLOCK_MONOTONIC
  std::int64_t hint_given_for_ = -1;  // the key wait (its virtual start) the hint was shown for
  // Read by the thread taking frames, for every frame's sound.
  std::atomic<bool> muted_{false};
  std::atomic<int> volume_{100};       // percent
  std::atomic<std::int64_t> frame_ns_{-1};  // virtual time of the last frame taken

  std::unique_ptr<AudioOutput> audio_;
  AudioMixer mixer_;                   // the frame-taking thread's
  std::vector<std::int16_t> sound_;    // the frame-taking thread's
  std::atomic<bool> worker_done_{false};
  // The thread taking frames composes into picture_; the main thread takes from it.
  std::mutex picture_mutex_;
  Picture picture_;                 // under picture_mutex_
  bool picture_new_ = false;        // under picture_mutex_
  PictureComposer composer_;        // under picture_mutex_; keeps the newest frame for a screenshot

  // The x-ray panel (F2): drawn with each frame beside the picture while it is on.
  std::atomic<bool> xray_{false};
  XrayPanel xray_panel_;                 // under picture_mutex_
  Picture panel_;                        // under picture_mutex_; shown while panel_.shown
  std::vector<std::uint8_t> panel_rows_; // the frame-taking thread's: rows the panel drew again
  std::atomic<double> shown_fps_{0};     // presents a second, measured by the main thread
  std::int64_t fps_since_ns_ = 0;        // main thread's
  int fps_count_ = 0;

  // The PNGs of the last F12, written on a thread of their own (main thread's).
  struct Screenshot {
    std::thread writer;
    std::atomic<bool> done{false};
    std::string raw, wide, name, error;  // error: set by the writer
  };
  std::unique_ptr<Screenshot> screenshot_;
};

WindowHost::~WindowHost() {
  if (screenshot_ && screenshot_->writer.joinable()) screenshot_->writer.join();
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
  const int scale = spec_.scale ? spec_.scale : ScaleToFit();
  const int ph = kPictureUnitH * scale, pw = kPictureUnitW * scale, b = BorderFor(ph);
  window_ = SDL_CreateWindow(spec_.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw + 2 * b,
                             ph + 2 * b, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    *why_not = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kPictureUnitW + 4, kPictureUnitH + 4);
  if (!OpenRenderPath(why_not)) return false;
  wake_event_ = SDL_RegisterEvents(1);
  if (spec_.fullscreen) ToggleFullscreen();
  if (spec_.xray) ToggleXray();
  Draw();  // black until the first frame
  return true;
}

// The largest picture, in 320x240 steps, that leaves a tenth of the desktop free.
int WindowHost::ScaleToFit() const {
  SDL_Rect usable{0, 0, 640, 480};
  SDL_GetDisplayUsableBounds(0, &usable);
  int scale = 1;
  for (int n = 2; n <= 16; ++n) {
    const int b = BorderFor(kPictureUnitH * n);
    if (kPictureUnitW * n + 2 * b > usable.w * 9 / 10 || kPictureUnitH * n + 2 * b > usable.h * 9 / 10) break;
    scale = n;
  }
  return scale;
}

// A graphics card scales and paces the picture for free. Without one (a
// software GL such as under Xvfb) our own scaler into the window's pixels
// costs a fraction of what a software GL or SDL's scaler would. With no
// graphics device node at all (a container, Xvfb on a server) GL could only
// be software: it is not even tried.
bool WindowHost::OpenRenderPath(std::string* why_not) {
  const char* named = std::getenv("SDL_RENDER_DRIVER");
  const bool renderer_named = named && *named;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (renderer_named || HasGraphicsDevice())
    render_ = MakeTexturePath(window_, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE,
                              !renderer_named);
  if (!render_) render_ = MakeSurfacePath(window_);
  if (!render_) render_ = MakeTexturePath(window_, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE, false);
  if (!render_) *why_not = SDL_GetError();
  return render_ != nullptr;
}

void WindowHost::Wake() {
  if (wake_pending_.exchange(true)) return;
  SDL_Event e = {};
  e.type = wake_event_;
  SDL_PushEvent(&e);  // thread-safe; ends the main thread's wait
}

int WindowHost::Run(MachineState& machine, const std::function<int()>& program) {
  machine_ = &machine;
  HostLink& link = machine.link;
  std::string why;
  audio_ = AudioOutput::Open(&why);
  if (!audio_) std::fprintf(stderr, "%s: no sound (%s)\n", spec_.program.c_str(), why.c_str());

  // Real time from here: the window is up, the clock starts now.
  machine.config.realtime = true;
  machine.clock.wall_epoch_ns = MonotonicNs() - machine.clock.now_ns;
  link.memory_every = xray_.load() ? kPanelEvery : 0;
  link.wants_frames = true;

  struct sigaction sa = {};
  sa.sa_handler = OnWake;  // no SA_RESTART: a sleep ends early
  sigaction(SIGUSR2, &sa, nullptr);

  int code = 0;
  std::exception_ptr failure;
  const bool frames_here = !render_->ShowWaits();
  std::thread frames;
  if (!frames_here) frames = std::thread([this] { FrameLoop(); });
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
      TakeFrames(20);  // the frames pace the loop; events are looked at after each
      while (SDL_PollEvent(&e)) HandleEvent(e);
    } else if (SDL_WaitEventTimeout(&e, 20)) {
      HandleEvent(e);
      while (SDL_PollEvent(&e)) HandleEvent(e);
    }
    FinishScreenshot(false);
    if (watch.Poll()) {
      if (last_nudge < 0) WakeHeld(link);  // a paused program sees the request at once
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
    WatchForAWaitingScene();
    UpdateNotice();
    Draw();
  }
  worker.join();
  if (frames.joinable()) {
    frames.join();
  } else {
    while (TakeFrames(0) > 0) {}  // the sound of the last frames
  }
  FinishScreenshot(true);
  link.wants_frames = false;
  if (failure) std::rethrow_exception(failure);
  return closed_ ? 0 : code;
}

void WindowHost::FrameLoop() {
  for (;;) {
    const bool done = worker_done_;
    bool news = false;
    const int taken = TakeFrames(done ? 0 : 20, &news);
    if (news) Wake();
    if (done && taken == 0) return;
  }
}

// The frames ready, waiting up to `timeout_ms` for the first: each as it
// comes (the machine holds itself to the wall clock, so it comes at its own
// time, and a slow host holds the machine back on the full ring). At most a
// ringful, so an unpaced machine leaves time for events. Returns how many;
// `news` (if given): the picture changed.
int WindowHost::TakeFrames(int timeout_ms, bool* news) {
  HostLink& link = machine_->link;
  int taken = 0;
  for (const FramePacket* packet = TakeFrame(link, timeout_ms); packet;
       packet = taken < HostLink::kSlots ? TakeFrame(link, 0) : nullptr) {
    if (audio_) {
      const bool silent = muted_ || link.unpaced.load(std::memory_order_relaxed);
      mixer_.SetGain(silent ? 0 : GainForVolume(volume_));
      sound_.clear();
      const int n = mixer_.TakeFrame(*packet, &sound_);
      audio_->Push(sound_.data(), n);
    }
    frame_ns_.store(packet->time_ns, std::memory_order_relaxed);
    const bool changed = ComposeFrame(*packet);
    if (news) *news = changed || *news;
    ReleaseFrame(link);
    ++taken;
  }
  return taken;
}

// Into the picture, and the x-ray panel while F2 has it on; the composer
// keeps the frame whole for a screenshot (a paused show sends no more frames).
bool WindowHost::ComposeFrame(const FramePacket& packet) {
  std::lock_guard<std::mutex> lock(picture_mutex_);
  picture_new_ = composer_.Compose(packet.frame, &picture_) || picture_new_;
  if (!xray_.load(std::memory_order_relaxed)) {
    if (panel_.shown) picture_new_ = true;  // the picture takes the whole window again
    panel_.shown = false;
    return picture_new_;
  }
  if (!packet.xray.has_memory) return picture_new_;  // the panel waits for its next frame
  if (!panel_.shown) {
    panel_.Resize(kXrayPanelWidth, kXrayPanelHeight);
    xray_panel_ = XrayPanel();  // draws all of itself
    panel_.shown = true;
  }
  panel_rows_.assign(kXrayPanelHeight, 0);
  xray_panel_.Render(packet, XrayInfoOf(machine_->link, shown_fps_.load(std::memory_order_relaxed)),
                     panel_.pixels.data(), kXrayPanelWidth, panel_rows_.data());
  for (int y = 0; y < kXrayPanelHeight; ++y)
    if (panel_rows_[y]) {
      panel_.changed[y] = RowSpan::Whole(kXrayPanelWidth);
      picture_new_ = true;
    }
  return picture_new_;
}

void WindowHost::Draw() {
  {
    std::lock_guard<std::mutex> lock(picture_mutex_);
    if (!picture_new_ && !redraw_ && !overlay_.dirty()) return;
    bool switched = false;
    const Picture& shown = overlay_.Apply(picture_, &switched);
    if (redraw_ || switched) render_->Invalidate();
    render_->Take(shown, panel_.shown ? &panel_ : nullptr);
    picture_.ClearChanges();
    panel_.ClearChanges();
    picture_new_ = redraw_ = false;
  }
  render_->Show();
  CountShown();
}

// Pictures presented a second, over the last half second or more.
void WindowHost::CountShown() {
  const std::int64_t now = MonotonicNs();
  if (fps_count_++ == 0) fps_since_ns_ = now;
  if (now - fps_since_ns_ < 500000000) return;
  shown_fps_ = (fps_count_ - 1) * 1e9 / static_cast<double>(now - fps_since_ns_);
  fps_count_ = 1;
  fps_since_ns_ = now;
}

// The panel on or off; the window widens or narrows by the panel's width
// so the picture keeps its size.
void WindowHost::ToggleXray() {
  const bool on = !xray_.load();
  if (machine_) machine_->link.memory_every = on ? kPanelEvery : 0;
  xray_ = on;
  if (!fullscreen_) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const PictureRect r = Layout(w, h, !on);
    SDL_SetWindowSize(window_, on ? w + r.w / 3 : w - r.w / 4, h);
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
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) SetFastForward(false);  // its key-up goes elsewhere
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
      if (const HostKey* k = FindHostKey(e.key.keysym.sym, e.key.keysym.mod);
          k && k->action == HostAction::kFastForward)
        SetFastForward(false);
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
  if (const HostKey* host_key = FindHostKey(key, mod)) {
    suppress_text_ = true;
    const bool repeats = host_key->action == HostAction::kVolumeDown || host_key->action == HostAction::kVolumeUp;
    if (!e.repeat || repeats) Do(host_key->action);
    return;
  }
  std::uint8_t codes[2];
  const int n = DosCodesForKey(key, mod, codes);
  for (int i = 0; i < n; ++i) PushHostKey(*machine_, codes[i]);
  if (n > 0 && (mod & (KMOD_CTRL | KMOD_ALT))) suppress_text_ = true;
}

void WindowHost::Do(HostAction action) {
  HostLink& link = machine_->link;
  switch (action) {
    case HostAction::kKeyList: {
      key_list_shown_ = !key_list_shown_;
      std::vector<OverlayLine> lines;
      if (key_list_shown_)
        for (const KeyListLine& l : KeyListLines()) lines.push_back({l.keys, l.words});
      overlay_.SetPanel(lines);
      break;
    }
    case HostAction::kXrayPanel: ToggleXray(); break;
    case HostAction::kRestartScene: RequestSceneRestart(*machine_); break;
    case HostAction::kPause:
      paused_ = !paused_;
      SetPaused(link, paused_);
      break;
    case HostAction::kFrameStep:
      if (!paused_) {
        paused_ = true;
        SetPaused(link, true);
      } else {
        StepOneFrame(link);
      }
      break;
    case HostAction::kFastForward: SetFastForward(true); break;
    case HostAction::kMute:
      muted_ = !muted_;
      Notify(muted_ ? "sound off (F8: on)" : "sound on, volume " + std::to_string(volume_) + "%");
      break;
    case HostAction::kVolumeDown:
    case HostAction::kVolumeUp: {
      const int step = action == HostAction::kVolumeUp ? kVolumeStep : -kVolumeStep;
      volume_ = std::clamp(volume_ + step, 0, 100);
      muted_ = false;
      Notify("volume " + std::to_string(volume_) + "%");
      break;
    }
    case HostAction::kNextScene:
      if (KeyQueue(machine_->keyboard).PushSceneSkip(27)) Notify("next scene");  // Esc
      break;
    case HostAction::kFullscreen: ToggleFullscreen(); break;
    case HostAction::kScreenshot: TakeScreenshot(); break;
  }
}

void WindowHost::SetFastForward(bool on) {
  if (on == fast_forward_) return;
  fast_forward_ = on;
  SetUnpaced(machine_->link, on);
}

void WindowHost::Notify(const std::string& text, std::int64_t ms) {
  notice_ = text;
  notice_until_ns_ = MonotonicNs() + ms * 1000000;
}

// A scene that has looked for a key for 20 virtual seconds and found none
// gets a hint: many wait for Esc for ever, and nothing on screen says so.
void WindowHost::WatchForAWaitingScene() {
  const KeyboardState& k = machine_->keyboard;
  const std::int64_t since = k.key_wait_since_ns.load(std::memory_order_relaxed);
  const std::int64_t polled = k.empty_poll_ns.load(std::memory_order_relaxed);
  const std::int64_t now = frame_ns_.load(std::memory_order_relaxed);
  if (since < 0 || since == hint_given_for_ || now - since < kHintAfterNs) return;
  if (polled < since || now - polled > 1000000000) return;  // not looking for a key now
  hint_given_for_ = since;
  Notify(kHint, kHintMs);
}

// What the notice line says now: the latest notice while it lasts, else
// what stays true (fast forward, paused).
void WindowHost::UpdateNotice() {
  std::string text;
  if (MonotonicNs() < notice_until_ns_)
    text = notice_;
  else if (fast_forward_)
    text = "fast forward";
  else if (paused_)
    text = "paused   F5: go on   F6: one frame";
  overlay_.SetNotice(text);
}

void WindowHost::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  if (!fullscreen_) {
    SDL_SetWindowFullscreen(window_, 0);
    redraw_ = true;
    return;
  }
  // The picture was made for 70 Hz: where the display offers it at the
  // desktop's size, take it, so every frame is shown once.
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
  SDL_DisplayMode desktop;
  Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.refresh_rate != 70) {
    for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
      if (mode.refresh_rate == 70 && mode.w == desktop.w && mode.h == desktop.h &&
          SDL_SetWindowDisplayMode(window_, &mode) == 0) {
        flags = SDL_WINDOW_FULLSCREEN;
        break;
      }
    }
  }
  if (SDL_SetWindowFullscreen(window_, flags) != 0) fullscreen_ = false;
  redraw_ = true;
}

void WindowHost::UpdateTitle() {
  const HostLink& link = machine_->link;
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
  SDL_SetWindowTitle(window_, title.c_str());
}

// The frame shown now, raw and aspect-corrected, named for the program and
// scene; written on a thread of its own, as encoding takes longer than the
// sound queue lasts.
void WindowHost::TakeScreenshot() {
  FinishScreenshot(true);  // one at a time: the next name depends on the files written
  auto copy = std::make_shared<Frame>();  // 256 kB: not on the stack
  {
    std::lock_guard<std::mutex> lock(picture_mutex_);
    const Frame* last = composer_.last();
    if (!last) return;
    CopyFrame(*last, copy.get());
  }
  namespace fs = std::filesystem;
  const fs::path dir = spec_.screenshot_dir;
  const std::string stem = ScreenshotStem(title_program_.empty() ? spec_.program : title_program_, title_scene_);
  auto shot = std::make_unique<Screenshot>();
  for (int n = 1; n < 10000; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "-%04d", n);
    shot->name = stem + number + ".png";
    shot->raw = dir / shot->name;
    shot->wide = dir / (stem + number + "-4x3.png");
    std::error_code error;
    if (!fs::exists(shot->raw, error) && !fs::exists(shot->wide, error)) break;
  }
  Screenshot* s = shot.get();
  s->writer = std::thread([s, copy, dir] {
    const Frame& frame = *copy;
    std::error_code made;
    fs::create_directories(dir, made);
    if (made) {
      s->error = "cannot write " + s->raw + ": " + made.message();
    } else {
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kShotWidth) * kShotHeight * 3);
      FrameScaler(kShotWidth, kShotHeight).ToRgb(frame, rgb.data());
      // A picture that fails is never left cut off, and nothing else is removed.
      if (!png::WriteIndexed(s->raw, frame.width, frame.height, frame.pixels, frame.palette, &s->error) ||
          !png::WriteRgb(s->wide, kShotWidth, kShotHeight, rgb.data(), &s->error)) {
        if (s->error.find(dir.string()) == std::string::npos) s->error = "cannot write " + s->raw + ": " + s->error;
      }
    }
    s->done = true;
  });
  screenshot_ = std::move(shot);
}

// The screenshot's outcome once it is written (with `wait`, at once).
void WindowHost::FinishScreenshot(bool wait) {
  if (!screenshot_ || (!wait && !screenshot_->done)) return;
  screenshot_->writer.join();
  const Screenshot& s = *screenshot_;
  if (!s.error.empty()) {
    // A picture asked for and not kept ends the run: never a silent loss.
    std::fprintf(stderr, "%s: screenshot failed: %s\n", spec_.program.c_str(), s.error.c_str());
    int none = 0;
    machine_->link.quit.compare_exchange_strong(none, 2);
    WakeHeld(machine_->link);
  } else {
    std::fprintf(stderr, "%s: screenshot %s and %s\n", spec_.program.c_str(), s.raw.c_str(), s.wide.c_str());
    Notify("saved " + s.name, 3000);
  }
  screenshot_.reset();
}

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const WindowSpec& spec, std::string* why_not) {
  auto host = std::make_unique<WindowHost>(spec);
  if (!host->Open(why_not)) return nullptr;
  return host;
}

}  // namespace platform
