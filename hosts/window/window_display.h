// The window on its display: its size, how its picture gets there, and full
// screen. Main thread of the window host (window_host.cpp) only.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "hosts/window/window_render.h"

namespace hosts {

constexpr int kPictureUnitW = 320;  // the picture is N of these wide ...
constexpr int kPictureUnitH = 240;  // ... and N high: 4:3

// The largest N whose picture, with its border, leaves a tenth of the desktop free.
int ScaleToFit();
// The largest N up to `wanted` whose window, with its border, fits the
// desktop's usable part (`usable`) whole.
int FitScale(int wanted, SDL_Rect* usable);
// The first window's box: the picture at `scale` (0: ScaleToFit) with its
// border, centred. A scale larger than the desktop is cut down, with a line
// on stderr naming `program`.
SDL_Rect FirstWindowBox(int scale, const std::string& program);
// An earlier window's box (a restarted show's), kept inside the usable part
// of the display it was on, or the first display where that one is gone.
SDL_Rect KeptOnDisplay(SDL_Rect box);
// The cheapest way to the screen there is; nullptr with SDL's reason when none opens.
std::unique_ptr<RenderPath> MakeRenderPath(SDL_Window* window, std::string* why_not);
// Full screen and back. Where a window manager runs, SDL asks it; on a bare
// X server nobody would act on that, so the window itself goes borderless
// over the whole display and gets its box back on leaving.
class FullscreenSwitch {
 public:
  // False when the display refused it.
  bool Enter(SDL_Window* window);
  void Leave(SDL_Window* window);
  bool on() const { return on_; }
  // The window's box outside full screen: where it stands now, or stood before.
  SDL_Rect Windowed(SDL_Window* window) const;

 private:
  bool on_ = false;
  bool by_hand_ = false;
  SDL_Rect windowed_{};
};
// Whether a window manager looks after the window's display.
bool WindowManagerRuns(SDL_Window* window);

// A window `want` kept inside `usable`: made smaller, keeping its shape,
// when it does not fit, then moved in as little as it takes.
SDL_Rect FitInside(SDL_Rect want, SDL_Rect usable);
// The window resized to `w` x `h` where it stands, kept on its display as
// FitInside does (with no window manager, nothing else would).
void ResizeOnDisplay(SDL_Window* window, int w, int h);

}  // namespace hosts
