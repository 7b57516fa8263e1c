// The surface-plot programs: each draws its surface once, then waits for any key.
#pragma once

#include "grafa/surface_plot.h"

namespace grafa {

// Graphics mode, palette (and GRAFA2's background), the plot, one key, text mode.
int RunSurfaceProgram(const SurfaceConfig& config);

}  // namespace grafa

int RunGrafa2();
int RunGrafa3();
int RunGrafa8();
int RunGrafa9();
