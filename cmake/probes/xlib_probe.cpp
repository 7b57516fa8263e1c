// A program reaching for the display server: must not build.
#include <X11/Xlib.h>
