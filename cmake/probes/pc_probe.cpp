// A program reaching for the machine behind the dos/ services: must not compile.
#include "pc/machine.h"
