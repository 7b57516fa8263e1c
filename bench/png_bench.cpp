// Frames a second that --frames sustains: one displayed frame encoded as an
// indexed PNG and written to a file, for a shipped picture of each variant
// (320x200) and a full text screen (640x400).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dos/video_bios_adapter.h"
#include "graphics/wux_decode.h"
#include "hosts/picture/png_writer.h"
#include "pc/scanout.h"
#include "pc/vga.h"

namespace {

const char* const kPictures[] = {"KAMBREL.WUX", "SHADEBBS.WUX", "PLASMAP.WUX"};  // WUX01, WUX03, WUX04

// A picture as the scanout would show it; empty if it is not built.
std::unique_ptr<pc::Frame> PictureFrame(const std::string& name) {
  std::ifstream in(std::string(SHOW_DIR) + "/" + name, std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  graphics::WuxVariant variant;
  if (file.size() < 5 || !graphics::WuxVariantOf(file.data(), &variant)) return nullptr;
  graphics::Palette palette{};
  auto f = std::make_unique<pc::Frame>();
  f->width = 320;
  f->height = 200;
  graphics::WuxMemorySource source(file.data(), static_cast<std::uint32_t>(file.size()));
  if (graphics::DecodeWux(variant, source, palette, f->pixels).status != graphics::WuxStatus::kOk) return nullptr;
  std::copy(palette.begin(), palette.end(), f->palette);
  return f;
}

// The text mode full of varied characters and colours, as the boot screen is.
std::unique_ptr<pc::Frame> TextFrame() {
  auto vga = std::make_unique<pc::Vga>();
  dos::SetVideoMode(*vga, dos::VideoMode::kText80x25);
  for (int row = 0; row < pc::TextScreen::kRows; ++row)
    for (int col = 0; col < pc::TextScreen::kColumns; ++col)
      vga->text.at(col, row) = {static_cast<std::uint8_t>(32 + (row * 80 + col) % 90),
                                static_cast<std::uint8_t>(row % 7 + 1)};
  auto f = std::make_unique<pc::Frame>();
  pc::Scanout(*vga, 0, f.get());
  return f;
}

// A scratch folder of its own, removed at exit.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "png_bench.XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_WriteFramePng(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  auto f = which < 3 ? PictureFrame(kPictures[which]) : TextFrame();
  if (!f) return state.SkipWithError("picture missing; build the title_cards target");
  ScratchDir dir;
  if (dir.path().empty()) return state.SkipWithError("cannot make a scratch folder");
  const std::string path = dir.path() + "/000001.png";
  std::string error;
  for (auto _ : state) {
    if (!png::WriteIndexed(path, f->width, f->height, f->pixels, f->palette, &error))
      return state.SkipWithError(error.c_str());
  }
  state.SetLabel(which < 3 ? kPictures[which] : "text 640x400");
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteFramePng)->DenseRange(0, 3);

}  // namespace
