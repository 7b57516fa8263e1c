// How the window's picture reaches the screen: through a texture on a
// graphics card, or scaled by us into the window's own pixels. The window
// host (window_host.cpp) picks one when it opens the window and calls it
// from the main thread only.
#pragma once

#include <SDL.h>

#include <memory>

#include "hosts/window/window_picture.h"

namespace hosts {

class RenderPath {
 public:
  virtual ~RenderPath() = default;
  // Takes what changed in the picture (all of it after a repaint) and, when
  // there is one, in the x-ray panel beside it (the picture then keeps the
  // left 3/4 of a 16:9 view). Called with both locked against the frame
  // thread: copies, no waiting.
  virtual void Take(const Picture& picture, const Picture* panel) = 0;
  // Puts what was taken on the screen; may wait for the display's refresh.
  virtual void Show() = 0;
  // Whether Show waits for the display's refresh (or for ever, where a
  // hidden window's refresh never comes): the window host then takes frames
  // on a thread of their own, so sound and the machine never wait on it.
  virtual bool ShowWaits() const = 0;
  // The window was resized or exposed, or the device lost its textures:
  // the next Take draws everything.
  virtual void Invalidate() = 0;
};

// An SDL renderer drawing the picture as a texture; `flags` as for
// SDL_CreateRenderer. With `on_card_only`, nullptr unless it draws on a
// graphics card (software GL costs more than our own scaler).
std::unique_ptr<RenderPath> MakeTexturePath(SDL_Window* window, Uint32 flags, bool on_card_only);
// Our own scaler into the window's pixels: what a software GL or SDL's own
// scaler would do at a fraction of the cost. nullptr when the window has
// no 32-bit surface (SDL_GetError() says why).
std::unique_ptr<RenderPath> MakeSurfacePath(SDL_Window* window);

}  // namespace hosts
