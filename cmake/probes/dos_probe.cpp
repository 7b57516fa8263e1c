// A program's use of the machine: through dos/ only. Must compile.
#include "dos/clock.h"
#include "graphics/mode.h"

void SeamProbe() { dos::Charge(dos::Work::kBiosCall); }
