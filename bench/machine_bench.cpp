// Scanout against a plain copy of the same bytes, and how fast a headless
// program runs in virtual seconds per wall second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "pc/scanout.h"
#include "dos/video_bios_adapter.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/testcard.h"

namespace {

void PlainCopy64000(benchmark::State& state) {
  std::vector<std::uint8_t> src(65536, 3), dst(64000);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), 64000);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(PlainCopy64000);

void ScanoutGraphics(benchmark::State& state) {
  auto vga = std::make_unique<platform::Vga>();
  platform::SetVideoMode(*vga, platform::VideoMode::kGraphics320x200);
  vga->crtc.set_reg(0x0D, 100);  // a start address that wraps
  auto frame = std::make_unique<platform::Frame>();
  std::uint64_t n = 0;
  for (auto _ : state) {
    platform::Scanout(*vga, n++, frame.get());
    benchmark::DoNotOptimize(frame->pixels);
  }
}
BENCHMARK(ScanoutGraphics);

void ScanoutGraphicsCoarse(benchmark::State& state) {
  auto vga = std::make_unique<platform::Vga>();
  platform::SetVideoMode(*vga, platform::VideoMode::kGraphics320x200);
  vga->crtc.set_reg(0x09, 0x67);
  vga->crtc.set_reg(0x14, 0x60);
  auto frame = std::make_unique<platform::Frame>();
  for (auto _ : state) {
    platform::Scanout(*vga, 0, frame.get());
    benchmark::DoNotOptimize(frame->pixels);
  }
}
BENCHMARK(ScanoutGraphicsCoarse);

void ScanoutText(benchmark::State& state) {
  auto vga = std::make_unique<platform::Vga>();
  platform::SetVideoMode(*vga, platform::VideoMode::kText80x25);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) vga->text.at(c, r) = {static_cast<std::uint8_t>('A' + (r + c) % 26), 0x1F};
  auto frame = std::make_unique<platform::Frame>();
  for (auto _ : state) {
    platform::Scanout(*vga, 0, frame.get());
    benchmark::DoNotOptimize(frame->pixels);
  }
}
BENCHMARK(ScanoutText);

// Reported as the counter virtual_s_per_wall_s.
void HeadlessTestcard(benchmark::State& state) {
  double virtual_s = 0, wall_s = 0;
  for (auto _ : state) {
    testing_support::TestMachine m;
    const auto start = std::chrono::steady_clock::now();
    RunTestcard();
    wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    virtual_s += static_cast<double>(m.machine().now()) / 1e9;
  }
  state.counters["virtual_s_per_wall_s"] = virtual_s / wall_s;
}
BENCHMARK(HeadlessTestcard)->Unit(benchmark::kMillisecond);

}  // namespace
