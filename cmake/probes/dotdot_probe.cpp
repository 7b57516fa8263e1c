// A program climbing out of its root by "..": must not build.
#include "graphics/../pc/crtc.h"
