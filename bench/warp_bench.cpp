// One frame of the plasma warps: compose (row moves and word adds) plus the
// copy of the window to the screen, for the whole window and for the two
// interlaced fields.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "main/warp_scenes.h"
#include "tests/support/machine_fixture.h"

namespace {

void WarpFrame(benchmark::State& state, const warp::Config& config) {
  testing_support::TestMachine machine(400000, pc::Speed::kMax);
  auto source = std::make_unique<graphics::FrameBuffer>();
  auto work = std::make_unique<graphics::FrameBuffer>();
  std::mt19937 rng(1);
  for (auto& p : source->pixels) p = static_cast<std::uint8_t>(rng());
  double phase[8];
  for (int i = 0; i < 8; ++i) phase[i] = config.phase[i].start;
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) phase[i] += config.phase[i].increment;
    warp::ComposeField(*source, *work, config.first, warp::SineOffset(phase[0], phase[2]),
                       warp::CosineOffset(phase[1], phase[3]));
    warp::ShowWindow(*work, config.first);
    if (config.interlaced) {
      warp::ComposeField(*source, *work, config.second, warp::SineOffset(phase[4], phase[6]),
                         warp::CosineOffset(phase[5], phase[7]));
      warp::ShowWindow(*work, config.second);
    }
    benchmark::DoNotOptimize(work->pixels);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void WarpFullFrame(benchmark::State& state) { WarpFrame(state, warp::kWarpFull); }
void WarpInterlacedFrame(benchmark::State& state) { WarpFrame(state, warp::kWarpInterlaced); }
BENCHMARK(WarpFullFrame);
BENCHMARK(WarpInterlacedFrame);

}  // namespace
