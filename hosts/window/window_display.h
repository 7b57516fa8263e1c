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
// The cheapest way to the screen there is; nullptr with SDL's reason when none opens.
std::unique_ptr<RenderPath> MakeRenderPath(SDL_Window* window, std::string* why_not);
// Full screen at the desktop's size; false when the display refused it.
bool EnterFullscreen(SDL_Window* window);

// A window `want` kept inside `usable`: made smaller, keeping its shape,
// when it does not fit, then moved in as little as it takes.
SDL_Rect FitInside(SDL_Rect want, SDL_Rect usable);
// The window resized to `w` x `h` where it stands, kept on its display as
// FitInside does (with no window manager, nothing else would).
void ResizeOnDisplay(SDL_Window* window, int w, int h);

}  // namespace hosts
