// The triangle rasteriser's fill rate and one whole frame of the second
// vector scene (dirty rectangle, 40 shaded faces), in wall-clock rates.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "graphics/mode.h"
#include "graphics/types.h"
#include "main/vector_scene2.h"
#include "dos/clock.h"
#include "tests/support/machine_fixture.h"
#include "vector/raster.h"

namespace {

struct Triangle {
  std::int16_t x[3], y[3];
};

// A ring of triangles of one size around the middle of the frame, all inside it.
std::vector<Triangle> Ring(int radius) {
  std::vector<Triangle> ring;
  for (int i = 0; i < 16; ++i) {
    const double a = i * std::numbers::pi / 8, cx = 160 + 40 * std::cos(a), cy = 100 + 25 * std::sin(a);
    Triangle t;
    for (int k = 0; k < 3; ++k) {
      const double b = a + k * 2 * std::numbers::pi / 3 + 0.3;
      t.x[k] = static_cast<std::int16_t>(std::clamp(cx + radius * std::cos(b), 0.0, 319.0));
      t.y[k] = static_cast<std::int16_t>(std::clamp(cy + radius * std::sin(b), 0.0, 199.0));
    }
    ring.push_back(t);
  }
  return ring;
}

// Bytes one triangle writes, counted on a clean frame.
std::int64_t PixelsOf(const Triangle& t) {
  auto f = std::make_unique<graphics::FrameBuffer>();
  std::memset(f->pixels, 0, sizeof f->pixels);
  vector::FillTriangle(*f, t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], 1);
  return std::count(std::begin(f->pixels), std::end(f->pixels), 1);
}

void FillTriangleRate(benchmark::State& state) {
  testing_support::TestMachine pc;
  const std::vector<Triangle> ring = Ring(static_cast<int>(state.range(0)));
  std::int64_t pixels = 0;
  for (const Triangle& t : ring) pixels += PixelsOf(t);
  auto frame = std::make_unique<graphics::FrameBuffer>();
  std::uint8_t colour = 0;
  for (auto _ : state) {
    for (const Triangle& t : ring)
      vector::FillTriangle(*frame, t.x[0], t.y[0], t.x[1], t.y[1], t.x[2], t.y[2], ++colour);
    benchmark::DoNotOptimize(frame->pixels);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels * state.iterations()),
                                                  benchmark::Counter::kIsRate);
  state.counters["triangles/s"] = benchmark::Counter(static_cast<double>(ring.size() * state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(FillTriangleRate)->Arg(8)->Arg(40)->Arg(95);  // circumradius in pixels

void VesselFrame(benchmark::State& state) {
  testing_support::TestMachine pc(189376);
  graphics::OpenGraphics();
  vessel::VesselScene scene;
  const std::int64_t start = dos::VirtualNow();
  for (auto _ : state) {
    scene.DrawSceneFrame();
    scene.Turn();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // How long the period machine took for the same frames, per frame.
  state.counters["virtual_ms/frame"] =
      static_cast<double>(dos::VirtualNow() - start) / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(VesselFrame);

}  // namespace
