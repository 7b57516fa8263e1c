// The window on its display: its size, how its picture gets there, and full
// screen. Main thread of the window host (window_host.cpp) only.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "hosts/window/window_render.h"

namespace platform {

constexpr int kPictureUnitW = 320;  // the picture is N of these wide ...
constexpr int kPictureUnitH = 240;  // ... and N high: 4:3

// The largest N whose picture, with its border, leaves a tenth of the desktop free.
int ScaleToFit();
// The cheapest way to the screen there is; nullptr with SDL's reason when none opens.
std::unique_ptr<RenderPath> MakeRenderPath(SDL_Window* window, std::string* why_not);
// Full screen at the desktop's size; false when the display refused it.
bool EnterFullscreen(SDL_Window* window);

}  // namespace platform
