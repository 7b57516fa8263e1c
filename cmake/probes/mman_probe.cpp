// A program mapping memory of its own: must not build.
#include <sys/mman.h>
