// Writes the seed corpus of the reader fuzzers: the shipped pictures, a few
// truncations of each (inside the magic, the palette, the run table, the
// first fill, half way, one byte short), and small pictures of each variant.
// Usage: make_fuzz_seeds OUT_DIR PICTURE...
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/common/wux_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Which fuzzers a file of this magic seeds: the dispatcher takes them all.
std::vector<std::string> Readers(const Bytes& b) {
  std::vector<std::string> r = {"read_picture"};
  const std::string magic(b.begin(), b.begin() + static_cast<long>(std::min<std::size_t>(5, b.size())));
  if (magic == "WUX01") r.push_back("wux01");
  if (magic == "WUX03") r.push_back("wux03");
  if (magic == "WUX04") r.push_back("wux04");
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR PICTURE...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (const char* reader : {"read_picture", "wux01", "wux03", "wux04"}) std::filesystem::create_directories(out / reader);

  std::vector<std::pair<std::string, Bytes>> files;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    files.push_back({std::filesystem::path(argv[i]).filename().string(),
                     Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  // Small pictures: a few stripes, so WUX03 and WUX04 hold runs and literals.
  wux::Picture small;
  for (std::size_t p = 0; p < small.pixels.size(); ++p)
    small.pixels[p] = static_cast<std::uint8_t>(p < 32000 ? (p / 3000) * 20 : p % 7 == 0 ? 200 : p % 128);
  for (int k = 0; k < 768; ++k) small.palette[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(k % 64);
  files.push_back({"small01", wux::Encode(small, wux::Variant::k01)});
  files.push_back({"small03", wux::Encode(small, wux::Variant::k03)});
  files.push_back({"small04", wux::Encode(small, wux::Variant::k04)});

  for (const auto& [name, bytes] : files) {
    if (bytes.size() < 5) continue;
    for (const std::string& reader : Readers(bytes)) {
      const std::filesystem::path dir = out / reader;
      bool ok = Write(dir / name, bytes);
      for (std::size_t cut : {std::size_t{3}, std::size_t{400}, std::size_t{790}, std::size_t{773 + 4097},
                              bytes.size() / 2, bytes.size() - 1}) {
        if (cut < bytes.size()) ok = ok && Write(dir / (name + ".cut" + std::to_string(cut)), Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
      }
      if (!ok) {
        std::fprintf(stderr, "make_fuzz_seeds: cannot write into %s\n", dir.c_str());
        return 1;
      }
    }
  }
  return 0;
}
