#include "hosts/window/window_display.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "hosts/window/window_picture.h"

namespace platform {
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

bool EnterFullscreen(SDL_Window* window) {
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
  return SDL_SetWindowFullscreen(window, flags) == 0;
}

}  // namespace platform
