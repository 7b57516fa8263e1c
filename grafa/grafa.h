// The surface-plot programs: each draws its surface once, then waits for any key.
#pragma once

#include "grafa/surface_plot.h"

namespace grafa {

// The scene "<name>Plot": the palette (and GRAFA2's background), then the
// surface grows on the screen. Takes no frames from the heap.
class PlotScene {
 public:
  explicit PlotScene(const SurfaceConfig& config);
  void Run() { plot_.PlotSurface(); }

 private:
  SurfacePlot plot_;
};

// The scene "<name>": the finished surface stays until a key is read; a key
// pressed while the surface grew ends it at once.
class FinishedSurface {
 public:
  void Run();
};

// Graphics mode, palette (and GRAFA2's background), the plot, one key, text mode.
int RunSurfaceProgram(const SurfaceConfig& config);

}  // namespace grafa

int RunGrafa2();
int RunGrafa3();
int RunGrafa8();
int RunGrafa9();
