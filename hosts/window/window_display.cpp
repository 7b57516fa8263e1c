#include "hosts/window/window_display.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "hosts/window/window_picture.h"

namespace hosts {
namespace {

// A DRM device node (/dev/dri/card0, renderD128, ...): where a GPU could be.
bool HasGraphicsDevice() {
  std::error_code error;
  return !std::filesystem::is_empty("/dev/dri", error) && !error;
}

}  // namespace

int ScaleToFit() {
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

int FitScale(int wanted, SDL_Rect* usable) {
  *usable = {0, 0, 640, 480};
  SDL_GetDisplayUsableBounds(0, usable);
  int scale = wanted;
  while (scale > 1) {
    const int b = BorderFor(kPictureUnitH * scale);
    if (kPictureUnitW * scale + 2 * b <= usable->w && kPictureUnitH * scale + 2 * b <= usable->h) break;
    --scale;
  }
  return scale;
}

SDL_Rect FirstWindowBox(int wanted, const std::string& program) {
  int scale = wanted ? wanted : ScaleToFit();
  SDL_Rect desktop;
  if (wanted && FitScale(wanted, &desktop) < wanted) {
    // Cut down, not refused: a command line made for a larger monitor still plays.
    scale = FitScale(wanted, &desktop);
    std::fprintf(stderr, "%s: --scale %d is larger than the desktop (%dx%d); using %d\n", program.c_str(), wanted,
                 desktop.w, desktop.h, scale);
  }
  const int ph = kPictureUnitH * scale, pw = kPictureUnitW * scale, b = BorderFor(ph);
  return {static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), pw + 2 * b, ph + 2 * b};
}

SDL_Rect KeptOnDisplay(SDL_Rect box) {
  const SDL_Point centre{box.x + box.w / 2, box.y + box.h / 2};
  int on = 0;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_PointInRect(&centre, &bounds)) on = i;
  }
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(on, &usable) != 0) return box;
  return FitInside(box, usable);
}

// A graphics card scales and paces the picture for free. Without one (a
// software GL such as under Xvfb) our own scaler into the window's pixels
// costs a fraction of what a software GL or SDL's scaler would. With no
// graphics device node at all (a container, Xvfb on a server) GL could only
// be software: it is not even tried.
std::unique_ptr<RenderPath> MakeRenderPath(SDL_Window* window, std::string* why_not) {
  const char* named = std::getenv("SDL_RENDER_DRIVER");
  const bool renderer_named = named && *named;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  std::unique_ptr<RenderPath> render;
  if (renderer_named || HasGraphicsDevice())
    render = MakeTexturePath(window, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE,
                             !renderer_named);
  if (!render) render = MakeSurfacePath(window);
  if (!render) render = MakeTexturePath(window, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE, false);
  if (!render) *why_not = SDL_GetError();
  return render;
}

bool FullscreenSwitch::Enter(SDL_Window* window) {
  if (on_) return true;
  windowed_ = Windowed(window);
  if (!WindowManagerRuns(window)) {
    SDL_Rect screen;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &screen) != 0) return false;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, screen.x, screen.y);
    SDL_SetWindowSize(window, screen.w, screen.h);
    by_hand_ = on_ = true;
    return true;
  }
  // The picture was made for 70 Hz: where the display offers it at the
  // desktop's size, take it, so every frame is shown once.
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  SDL_DisplayMode desktop;
  Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_GetDesktopDisplayMode(display, &desktop) == 0 && desktop.refresh_rate != 70) {
    for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
      SDL_DisplayMode mode;
      if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
      if (mode.refresh_rate == 70 && mode.w == desktop.w && mode.h == desktop.h &&
          SDL_SetWindowDisplayMode(window, &mode) == 0) {
        flags = SDL_WINDOW_FULLSCREEN;
        break;
      }
    }
  }
  on_ = SDL_SetWindowFullscreen(window, flags) == 0;
  return on_;
}

void FullscreenSwitch::Leave(SDL_Window* window) {
  if (!on_) return;
  on_ = false;
  if (!by_hand_) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
  by_hand_ = false;
  SDL_SetWindowBordered(window, SDL_TRUE);
  SDL_SetWindowSize(window, windowed_.w, windowed_.h);
  SDL_SetWindowPosition(window, windowed_.x, windowed_.y);
}

SDL_Rect FullscreenSwitch::Windowed(SDL_Window* window) const {
  if (on_) return windowed_;
  SDL_Rect r;
  SDL_GetWindowPosition(window, &r.x, &r.y);
  SDL_GetWindowSize(window, &r.w, &r.h);
  return r;
}

SDL_Rect FitInside(SDL_Rect want, SDL_Rect usable) {
  if (usable.w <= 0 || usable.h <= 0) return want;
  if (want.w > usable.w || want.h > usable.h) {
    // The same shape: the picture's scale goes down, not its aspect.
    const double shrink = std::min(static_cast<double>(usable.w) / want.w, static_cast<double>(usable.h) / want.h);
    want.w = std::min(usable.w, static_cast<int>(want.w * shrink));
    want.h = std::min(usable.h, static_cast<int>(want.h * shrink));
  }
  want.x = std::clamp(want.x, usable.x, usable.x + usable.w - want.w);
  want.y = std::clamp(want.y, usable.y, usable.y + usable.h - want.h);
  return want;
}

void ResizeOnDisplay(SDL_Window* window, int w, int h) {
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(std::max(0, SDL_GetWindowDisplayIndex(window)), &usable) != 0) usable = {};
  SDL_Rect r{0, 0, w, h};
  SDL_GetWindowPosition(window, &r.x, &r.y);
  const SDL_Rect fit = FitInside(r, usable);
  SDL_SetWindowSize(window, fit.w, fit.h);
  if (fit.x != r.x || fit.y != r.y) SDL_SetWindowPosition(window, fit.x, fit.y);
}

}  // namespace hosts
