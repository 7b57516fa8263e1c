// Whether a window manager runs: on X, one that follows the desktop
// conventions says so on the root window. Apart from window_display.cpp
// because Xlib's macros (None, Bool) break other headers.
#include <SDL.h>
#include <SDL_syswm.h>

#include "hosts/window/window_display.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace hosts {

bool WindowManagerRuns(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // A Wayland compositor (or any other display) manages its windows itself.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool said = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                       &format, &count, &after, &data) == Success &&
                    count == 1;
  if (data) XFree(data);
  return said;
#else
  (void)window;
  return true;
#endif
}

}  // namespace hosts
