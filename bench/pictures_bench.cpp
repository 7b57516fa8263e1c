// The picture readers on one shipped picture of each variant, against a plain
// copy of the same file bytes: the decoding core from memory against memcpy,
// and the program's reader on DOS files against one plain read of the file.
// The goal is each reader within 4x of its copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "graphics/mode.h"
#include "graphics/picture.h"
#include "graphics/wux_decode.h"
#include "dos/file.h"
#include "dos/session.h"
#include "dos/video_bios_adapter.h"

namespace {

const char* const kPictures[] = {"KAMBREL.WUX", "SHADEBBS.WUX", "PLASMAP.WUX"};  // WUX01, WUX03, WUX04

std::vector<std::uint8_t> Load(const std::string& name) {
  std::ifstream in(std::string(SHOW_DIR) + "/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_CopyFileBytes(benchmark::State& state) {
  const std::vector<std::uint8_t> file = Load(kPictures[state.range(0)]);
  if (file.empty()) return state.SkipWithError("picture missing; build the title_cards target");
  std::vector<std::uint8_t> into(file.size());
  for (auto _ : state) {
    std::memcpy(into.data(), file.data(), file.size());
    benchmark::DoNotOptimize(into.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kPictures[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_CopyFileBytes)->DenseRange(0, 2);

void BM_Decode(benchmark::State& state) {
  const std::vector<std::uint8_t> file = Load(kPictures[state.range(0)]);
  if (file.size() < 5) return state.SkipWithError("picture missing; build the title_cards target");
  graphics::WuxVariant variant;
  if (!graphics::WuxVariantOf(file.data(), &variant)) return state.SkipWithError("not a WUX file");
  graphics::Palette palette{};
  std::vector<std::uint8_t> pixels(graphics::kFrameBytes);
  for (auto _ : state) {
    graphics::WuxMemorySource source(file.data(), static_cast<std::uint32_t>(file.size()));
    const graphics::WuxDecoded d = graphics::DecodeWux(variant, source, palette, pixels.data());
    if (d.status != graphics::WuxStatus::kOk) return state.SkipWithError("does not decode");
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(kPictures[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_Decode)->DenseRange(0, 2);

// The same through the program's side: the reader on DOS files of an
// emulated PC (486 profile; the virtual cost is not what is timed here),
// against one plain read of the whole file.
class PcForBench {
 public:
  PcForBench() : show_(std::make_unique<pc::ShowState>()) {
    show_->machine.config.seeded = true;
    dos::SetVideoMode(show_->machine.vga, dos::VideoMode::kGraphics320x200);
    session_ = std::make_unique<dos::DosSession>(show_.get(), "bench", 400000);
  }

 private:
  std::unique_ptr<pc::ShowState> show_;
  std::unique_ptr<dos::DosSession> session_;
};

void BM_ReadFileBytes(benchmark::State& state) {
  PcForBench pc;
  const std::vector<std::uint8_t> file = Load(kPictures[state.range(0)]);
  if (file.empty()) return state.SkipWithError("picture missing; build the title_cards target");
  const std::string path = std::string(SHOW_DIR) + "/" + kPictures[state.range(0)];
  std::vector<std::uint8_t> into(file.size());
  for (auto _ : state) {
    dos::DosFile f;
    if (!f.Open(path)) return state.SkipWithError("cannot open");
    f.Read(into.data(), static_cast<std::uint32_t>(into.size()));
    f.Close();
    benchmark::ClobberMemory();
  }
  state.SetLabel(kPictures[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadFileBytes)->DenseRange(0, 2);

void BM_ReadPicture(benchmark::State& state) {
  PcForBench pc;
  const std::vector<std::uint8_t> file = Load(kPictures[state.range(0)]);
  if (file.empty()) return state.SkipWithError("picture missing; build the title_cards target");
  const std::string path = std::string(SHOW_DIR) + "/" + kPictures[state.range(0)];
  graphics::Palette palette{};
  for (auto _ : state) {
    graphics::ReadPicture(palette, path);
    benchmark::ClobberMemory();
  }
  state.SetLabel(kPictures[state.range(0)]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ReadPicture)->DenseRange(0, 2);

}  // namespace
