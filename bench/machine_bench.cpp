// Scanout against a plain copy of the same bytes, and how fast a headless
// program runs in virtual seconds per wall second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "pc/show_state.h"
#include "pc/scanout.h"
#include "dos/video_bios_adapter.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/testcard.h"

namespace {

// The source page-aligned, the destination 2 KB past a page boundary. A
// destination a few bytes past the source modulo 4 KB makes loads wait on
// stores with the same low 12 address bits (4K aliasing): Copy64000/32
// keeps that cost in view (1.3x Copy64000/2048's time on an AMD EPYC).
struct CopyBuffers {
  std::uint8_t* block = static_cast<std::uint8_t*>(std::aligned_alloc(4096, 2 * 65536 + 4096));
  std::uint8_t* src = block;
  std::uint8_t* dst;
  explicit CopyBuffers(std::size_t past_page = 2048) : dst(block + 65536 + past_page) {
    std::memset(block, 3, 2 * 65536 + 4096);
  }
  ~CopyBuffers() { std::free(block); }
};

// The destination this many bytes past a page boundary (the argument): 2048
// as a plain copy, 32 where it aliases the source modulo 4 KB.
void Copy64000(benchmark::State& state) {
  CopyBuffers b(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::memcpy(b.dst, b.src, 64000);
    benchmark::DoNotOptimize(b.dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(Copy64000)->Arg(2048)->Arg(32);

// The machine as the shared segment holds it: page-aligned, scanning out into
// the frame slots in turn, so video memory and frames sit where they do in a run.
struct SegmentMachine {
  void* memory = std::aligned_alloc(4096, (sizeof(pc::ShowState) + 4095) / 4096 * 4096);
  pc::ShowState* state = new (memory) pc::ShowState();
  ~SegmentMachine() {
    state->~ShowState();
    std::free(memory);
  }
};

void ScanoutGraphics(benchmark::State& state) {
  SegmentMachine m;
  pc::Vga& vga = m.state->machine.vga;
  dos::SetVideoMode(vga, dos::VideoMode::kGraphics320x200);
  vga.crtc.set_reg(0x0D, 100);  // a start address that wraps
  std::uint64_t n = 0;
  for (auto _ : state) {
    pc::Frame& frame = m.state->link.frames.slots[n % pc::FrameRing::kSlots].frame;
    pc::Scanout(vga, n++, &frame);
    benchmark::DoNotOptimize(frame.pixels);
  }
}
BENCHMARK(ScanoutGraphics);

// The figure to watch: one mode 13h scanout over one fair 64000-byte copy.
void ScanoutPerCopy(benchmark::State& state) {
  SegmentMachine m;
  pc::Vga& vga = m.state->machine.vga;
  dos::SetVideoMode(vga, dos::VideoMode::kGraphics320x200);
  vga.crtc.set_reg(0x0D, 100);
  CopyBuffers b;
  using Clock = std::chrono::steady_clock;
  Clock::duration scanout{}, copy{};
  std::uint64_t n = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < 16; ++i, ++n) pc::Scanout(vga, n, &m.state->link.frames.slots[n % pc::FrameRing::kSlots].frame);
    const auto t1 = Clock::now();
    for (int i = 0; i < 16; ++i) {
      std::memcpy(b.dst, b.src, 64000);
      benchmark::ClobberMemory();
    }
    scanout += t1 - t0;
    copy += Clock::now() - t1;
  }
  state.counters["scanout_per_copy"] =
      std::chrono::duration<double>(scanout).count() / std::chrono::duration<double>(copy).count();
}
BENCHMARK(ScanoutPerCopy);

void ScanoutGraphicsCoarse(benchmark::State& state) {
  auto vga = std::make_unique<pc::Vga>();
  dos::SetVideoMode(*vga, dos::VideoMode::kGraphics320x200);
  vga->crtc.set_reg(0x09, 0x67);
  vga->crtc.set_reg(0x14, 0x60);
  auto frame = std::make_unique<pc::Frame>();
  for (auto _ : state) {
    pc::Scanout(*vga, 0, frame.get());
    benchmark::DoNotOptimize(frame->pixels);
  }
}
BENCHMARK(ScanoutGraphicsCoarse);

void ScanoutText(benchmark::State& state) {
  auto vga = std::make_unique<pc::Vga>();
  dos::SetVideoMode(*vga, dos::VideoMode::kText80x25);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) vga->text.at(c, r) = {static_cast<std::uint8_t>('A' + (r + c) % 26), 0x1F};
  auto frame = std::make_unique<pc::Frame>();
  for (auto _ : state) {
    pc::Scanout(*vga, 0, frame.get());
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
