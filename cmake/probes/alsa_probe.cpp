// A program reaching for the sound card: must not build.
#include <alsa/asoundlib.h>
