// A program reaching for the host: must not compile.
#include "hosts/host.h"
