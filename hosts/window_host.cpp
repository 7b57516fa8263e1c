// The window: SDL2 on the main thread, the program on a worker thread, and a
// frame thread between the machine's frame ring and the screen and speaker.
//
//   worker thread   runs the top program (children run in their own processes)
//   frame thread    takes every frame packet: its sound to the audio queue,
//                   its picture to a mailbox; wakes the main thread
//   main thread     SDL events (keys, close, resize), presents the newest
//                   picture at the display's own rate
#include <SDL.h>
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/audio_mixer.h"
#include "hosts/audio_output.h"
#include "hosts/frame_link.h"
#include "hosts/frame_scaler.h"
#include "hosts/host.h"
#include "hosts/host_support.h"
#include "hosts/png_writer.h"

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

// The overscan border around a picture `ph` pixels high: thin, as on the monitor.
int BorderFor(int ph) { return std::max(2, ph / 60); }

void CopyFrame(const Frame& from, Frame* to) {
  to->width = from.width;
  to->height = from.height;
  to->border = from.border;
  std::memcpy(to->palette, from.palette, sizeof to->palette);
  std::memcpy(to->pixels, from.pixels, static_cast<std::size_t>(from.width) * from.height);
}

bool SameFrame(const Frame& a, const Frame& b) {
  return a.width == b.width && a.height == b.height && a.border == b.border &&
         std::memcmp(a.palette, b.palette, sizeof a.palette) == 0 &&
         std::memcmp(a.pixels, b.pixels, static_cast<std::size_t>(a.width) * a.height) == 0;
}

std::uint32_t Argb(const std::uint8_t* dac, int entry) {
  const std::uint32_t r = (dac[3 * entry] * 255u + 31) / 63, g = (dac[3 * entry + 1] * 255u + 31) / 63,
                      b = (dac[3 * entry + 2] * 255u + 31) / 63;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

void OnWake(int) {}  // only interrupts a sleep of the worker thread

// A DRM device node (/dev/dri/card0, renderD128, ...): where a GPU could be.
bool HasGraphicsDevice() {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = readdir(dir)) found |= e->d_name[0] != '.';
  closedir(dir);
  return found;
}

class WindowHost : public Host {
 public:
  explicit WindowHost(WindowSpec spec) : spec_(std::move(spec)) {}
  ~WindowHost() override;

  bool Open(std::string* why_not);
  int Run(MachineState& machine, const std::function<int()>& program) override;

 private:
  void FrameLoop();
  void Wake();
  void HandleEvent(const SDL_Event& e);
  void ToggleFullscreen();
  void Screenshot();
  void UpdateTitle();
  bool TakeReadyFrame();
  void Draw();
  void Layout(int out_w, int out_h, SDL_Rect* picture, int* border) const;
  void DrawOnSurface();
  static bool OnGraphicsCard(SDL_Renderer* renderer);

  WindowSpec spec_;
  MachineState* machine_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;    // the frame, one texel a pixel
  SDL_Texture* prescaled_ = nullptr; // the frame at whole multiples, smoothed only at the last step
  int source_w_ = 0, source_h_ = 0, prescaled_w_ = 0, prescaled_h_ = 0;
  // Without a renderer: the window's own pixels, and what is on them.
  std::unique_ptr<FrameScaler> surface_scaler_;
  SDL_Surface* painted_surface_ = nullptr;
  SDL_Rect painted_picture_{};
  std::uint32_t painted_border_ = 0;
  std::unique_ptr<Frame> painted_frame_ = std::make_unique<Frame>();
  std::vector<std::uint8_t> changed_, written_;  // per source row, per picture row
  std::uint32_t wake_event_ = 0;
  std::atomic<bool> wake_pending_{false};
  bool fullscreen_ = false;
  bool closed_ = false;
  bool redraw_ = true;
  bool suppress_text_ = false;  // the key press was taken whole (Ctrl/Alt+key, host keys)
  std::uint32_t title_serial_ = ~0u;

  std::unique_ptr<AudioOutput> audio_;
  std::atomic<bool> worker_done_{false};
  std::mutex frame_mutex_;
  std::unique_ptr<Frame> filling_ = std::make_unique<Frame>();  // frame thread's
  std::unique_ptr<Frame> ready_ = std::make_unique<Frame>();    // under frame_mutex_
  std::unique_ptr<Frame> shown_ = std::make_unique<Frame>();    // main thread's
  bool has_ready_ = false;
  bool has_shown_ = false;
};

WindowHost::~WindowHost() {
  audio_.reset();
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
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
  int scale = spec_.scale;
  if (scale == 0) {
    SDL_Rect usable{0, 0, 640, 480};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = 1;
    for (int n = 2; n <= 16; ++n) {
      const int b = BorderFor(kPictureUnitH * n);
      if (kPictureUnitW * n + 2 * b > usable.w * 9 / 10 || kPictureUnitH * n + 2 * b > usable.h * 9 / 10) break;
      scale = n;
    }
  }
  const int ph = kPictureUnitH * scale, pw = kPictureUnitW * scale, b = BorderFor(ph);
  window_ = SDL_CreateWindow(spec_.program.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw + 2 * b,
                             ph + 2 * b, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    *why_not = SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kPictureUnitW + 4, kPictureUnitH + 4);
  // A graphics card scales and paces the picture for free. Without one
  // (a software GL such as under Xvfb) our own scaler into the window's
  // pixels costs a fraction of what a software GL or SDL's scaler would.
  // With no graphics device node at all (a container, Xvfb on a server) GL
  // could only be software: it is not even tried.
  const bool renderer_named = set("SDL_RENDER_DRIVER");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (renderer_named || HasGraphicsDevice())
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                                    SDL_RENDERER_TARGETTEXTURE);
  if (renderer_ && !renderer_named && !OnGraphicsCard(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (!renderer_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->format->BytesPerPixel != 4)
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!surface && !renderer_) {
      *why_not = SDL_GetError();
      return false;
    }
  }
  wake_event_ = SDL_RegisterEvents(1);
  if (spec_.fullscreen) ToggleFullscreen();
  Draw();  // black until the first frame
  return true;
}

// Whether the renderer draws on a graphics card rather than in software.
bool WindowHost::OnGraphicsCard(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) return false;
  const std::string name = info.name;
  if (name.rfind("opengl", 0) != 0) return name != "software";
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* gl = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
  if (!gl) return true;
  const std::string what = reinterpret_cast<const char*>(gl);
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader", "lavapipe"})
    if (what.find(soft) != std::string::npos) return false;
  return true;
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
  link.wants_frames = true;

  struct sigaction sa = {};
  sa.sa_handler = OnWake;  // no SA_RESTART: a sleep ends early
  sigaction(SIGUSR2, &sa, nullptr);

  int code = 0;
  std::exception_ptr failure;
  std::thread frames([this] { FrameLoop(); });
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
    if (SDL_WaitEventTimeout(&e, 20)) {
      HandleEvent(e);
      while (SDL_PollEvent(&e)) HandleEvent(e);
    }
    if (watch.Poll()) {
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
    if (TakeReadyFrame() || redraw_) Draw();
  }
  worker.join();
  frames.join();
  link.wants_frames = false;
  if (failure) std::rethrow_exception(failure);
  return closed_ ? 0 : code;
}

void WindowHost::FrameLoop() {
  HostLink& link = machine_->link;
  AudioMixer mixer;
  std::vector<std::int16_t> sound;
  for (;;) {
    const FramePacket* packet = TakeFrame(link, worker_done_ ? 0 : 20);
    if (!packet) {
      if (worker_done_) return;
      continue;
    }
    // A frame is shown (and heard) at its own time, and its slot is given
    // back only then: a program that runs ahead of the wall clock (through a
    // long Delay, say) waits on the full ring instead of racing through frames.
    const std::int64_t due = machine_->clock.wall_epoch_ns + packet->time_ns;  // CLOCK_MONOTONIC ns
    for (std::int64_t now = MonotonicNs(); now < due && !link.quit.load() && !worker_done_; now = MonotonicNs()) {
      const std::int64_t wait = std::min<std::int64_t>(due - now, 20000000);
      timespec ts{0, static_cast<long>(wait)};
      nanosleep(&ts, nullptr);
    }
    if (audio_) {
      sound.clear();
      const int n = mixer.TakeFrame(*packet, &sound);
      audio_->Push(sound.data(), n);
    }
    CopyFrame(packet->frame, filling_.get());
    ReleaseFrame(link);
    {
      std::lock_guard<std::mutex> lock(frame_mutex_);
      std::swap(filling_, ready_);
      has_ready_ = true;
    }
    Wake();
  }
}

bool WindowHost::TakeReadyFrame() {
  {
    std::lock_guard<std::mutex> lock(frame_mutex_);
    if (!has_ready_) return false;
    has_ready_ = false;
    if (has_shown_ && SameFrame(*ready_, *shown_)) return false;  // nothing new to show
    std::swap(ready_, shown_);
  }
  has_shown_ = true;
  return true;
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
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (prescaled_) SDL_DestroyTexture(prescaled_);
      prescaled_ = nullptr;
      prescaled_w_ = prescaled_h_ = 0;
      redraw_ = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keycode key = e.key.keysym.sym;
      const int mod = e.key.keysym.mod;
      suppress_text_ = false;
      if ((key == SDLK_RETURN && (mod & KMOD_ALT)) || key == SDLK_F11) {
        if (!e.key.repeat) ToggleFullscreen();
        suppress_text_ = true;
        break;
      }
      if (key == SDLK_F12) {
        if (!e.key.repeat) Screenshot();
        break;
      }
      std::uint8_t codes[2];
      const int n = DosCodesForKey(key, mod, codes);
      for (int i = 0; i < n; ++i) PushHostKey(*machine_, codes[i]);
      if (n > 0 && (mod & (KMOD_CTRL | KMOD_ALT))) suppress_text_ = true;
      break;
    }
    case SDL_TEXTINPUT:
      if (!suppress_text_) {
        if (const std::uint8_t code = DosCodeForText(e.text.text)) PushHostKey(*machine_, code);
      }
      break;
    default: break;
  }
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
  SDL_SetWindowTitle(window_, title.c_str());
}

void WindowHost::Screenshot() {
  if (!has_shown_) return;
  const Frame& f = *shown_;
  std::string raw, wide;
  for (int n = 1; n < 10000; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%04d", spec_.program.c_str(), n);
    raw = spec_.screenshot_dir + "/" + name + ".png";
    wide = spec_.screenshot_dir + "/" + name + "-4x3.png";
    struct stat st;
    if (stat(raw.c_str(), &st) != 0 && stat(wide.c_str(), &st) != 0) break;
  }
  std::string error;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kShotWidth) * kShotHeight * 3);
  FrameScaler(kShotWidth, kShotHeight).ToRgb(f, rgb.data());
  if (!png::WriteIndexed(raw, f.width, f.height, f.pixels, f.palette, &error) ||
      !png::WriteRgb(wide, kShotWidth, kShotHeight, rgb.data(), &error)) {
    // Never a cut-off picture, and never unnoticed: the run ends on it.
    unlink(raw.c_str());
    unlink(wide.c_str());
    if (error.find(spec_.screenshot_dir) == std::string::npos) error = "cannot write " + raw + ": " + error;
    std::fprintf(stderr, "%s: screenshot failed: %s\n", spec_.program.c_str(), error.c_str());
    int none = 0;
    machine_->link.quit.compare_exchange_strong(none, 2);
  } else {
    std::fprintf(stderr, "%s: screenshot %s and %s\n", spec_.program.c_str(), raw.c_str(), wide.c_str());
  }
}

void WindowHost::Layout(int out_w, int out_h, SDL_Rect* picture, int* border) const {
  // The largest 4:3 picture (a whole number of 4x3 steps) that fits with its border.
  int steps = std::min(out_w / 4, out_h / 3);
  while (steps > 1) {
    const int b = BorderFor(3 * steps);
    if (4 * steps + 2 * b <= out_w && 3 * steps + 2 * b <= out_h) break;
    --steps;
  }
  picture->w = 4 * steps;
  picture->h = 3 * steps;
  picture->x = (out_w - picture->w) / 2;
  picture->y = (out_h - picture->h) / 2;
  *border = BorderFor(picture->h);
}

void WindowHost::DrawOnSurface() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
  if (!surface || surface->format->BytesPerPixel != 4 || surface->w < 8 || surface->h < 8) return;
  SDL_Rect picture;
  int border = 0;
  Layout(surface->w, surface->h, &picture, &border);
  const Frame& f = *shown_;
  auto map = [&](int entry) {
    const std::uint32_t c = Argb(f.palette, entry);
    return SDL_MapRGB(surface->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
  };
  const std::uint32_t black = SDL_MapRGB(surface->format, 0, 0, 0);
  const std::uint32_t overscan = has_shown_ ? map(f.border) : black;
  // Only the picture changes from frame to frame; the rest is painted when it may have.
  bool whole = redraw_ || surface != painted_surface_ || picture.x != painted_picture_.x ||
                     picture.y != painted_picture_.y || picture.w != painted_picture_.w ||
                     picture.h != painted_picture_.h || overscan != painted_border_ || !has_shown_;
  redraw_ = false;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (whole) {
    SDL_FillRect(surface, nullptr, black);
    const SDL_Rect frame_rect{picture.x - border, picture.y - border, picture.w + 2 * border, picture.h + 2 * border};
    SDL_FillRect(surface, &frame_rect, overscan);
  }
  // Rows the monitor already shows as they are now are left alone.
  bool some_rows = false;
  if (has_shown_) {
    if (!surface_scaler_ || surface_scaler_->width() != picture.w || surface_scaler_->height() != picture.h) {
      surface_scaler_ = std::make_unique<FrameScaler>(picture.w, picture.h);
      whole = true;
    }
    Frame& before = *painted_frame_;
    some_rows = !whole && before.width == f.width && before.height == f.height &&
                std::memcmp(before.palette, f.palette, sizeof f.palette) == 0;
    changed_.assign(f.height, 1);
    if (some_rows)
      for (int y = 0; y < f.height; ++y)
        changed_[y] = std::memcmp(before.pixels + y * f.width, f.pixels + y * f.width, f.width) != 0;
    std::uint32_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = map(i);
    const int stride = surface->pitch / 4;
    auto* pixels = static_cast<std::uint32_t*>(surface->pixels) + picture.y * stride + picture.x;
    written_.assign(picture.h, 1);
    surface_scaler_->ToPixels32(f, lut, pixels, stride, changed_.data(), written_.data());
    CopyFrame(f, &before);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else {
    // One rectangle a run of written rows.
    std::vector<SDL_Rect> rects;
    for (int y = 0; y < picture.h;) {
      if (!written_[y]) {
        ++y;
        continue;
      }
      int end = y;
      while (end < picture.h && written_[end]) ++end;
      rects.push_back({picture.x, picture.y + y, picture.w, end - y});
      y = end;
    }
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }
  painted_surface_ = surface;
  painted_picture_ = picture;
  painted_border_ = overscan;
}

void WindowHost::Draw() {
  if (!renderer_) {
    DrawOnSurface();
    return;
  }
  redraw_ = false;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  if (!has_shown_ || out_w < 8 || out_h < 8) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return;
  }
  const Frame& f = *shown_;
  if (!source_ || source_w_ != f.width || source_h_ != f.height) {
    if (source_) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, f.width, f.height);
    if (!source_) return;
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    source_w_ = f.width;
    source_h_ = f.height;
  }
  std::uint32_t lut[256];
  for (int i = 0; i < 256; ++i) lut[i] = Argb(f.palette, i);
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(source_, nullptr, &texels, &pitch) == 0) {
    for (int y = 0; y < f.height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(texels) + y * pitch);
      const std::uint8_t* px = f.pixels + y * f.width;
      for (int x = 0; x < f.width; ++x) row[x] = lut[px[x]];
    }
    SDL_UnlockTexture(source_);
  }

  SDL_Rect picture;
  int border = 0;
  Layout(out_w, out_h, &picture, &border);
  // Sharp scaling: whole multiples with no blur where they fit; else the
  // nearest whole multiples below, smoothed to the exact size, so only the
  // seams between pixels soften.
  SDL_Texture* shown = source_;
  const int mx = std::max(1, picture.w / f.width), my = std::max(1, picture.h / f.height);
  if (mx * f.width != picture.w || my * f.height != picture.h) {
    const int pw = mx * f.width, ph = my * f.height;
    if (!prescaled_ || prescaled_w_ != pw || prescaled_h_ != ph) {
      if (prescaled_) SDL_DestroyTexture(prescaled_);
      prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pw, ph);
      if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
      prescaled_w_ = pw;
      prescaled_h_ = ph;
    }
    if (prescaled_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
      SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      shown = prescaled_;
    }
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const std::uint32_t overscan = Argb(f.palette, f.border);
  SDL_SetRenderDrawColor(renderer_, (overscan >> 16) & 0xFF, (overscan >> 8) & 0xFF, overscan & 0xFF, 255);
  const SDL_Rect frame_rect{picture.x - border, picture.y - border, picture.w + 2 * border, picture.h + 2 * border};
  SDL_RenderFillRect(renderer_, &frame_rect);
  SDL_RenderCopy(renderer_, shown, nullptr, &picture);
  SDL_RenderPresent(renderer_);
}

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const WindowSpec& spec, std::string* why_not) {
  auto host = std::make_unique<WindowHost>(spec);
  if (!host->Open(why_not)) return nullptr;
  return host;
}

}  // namespace platform
