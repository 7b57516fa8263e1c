// A program reaching for the window library: must not compile.
#include <SDL2/SDL.h>
