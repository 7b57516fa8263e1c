// Writes the seed corpus of the reader fuzzers: the shipped pictures, a few
// truncations of each (inside the magic, the palette, the run table, the
// first fill, half way, one byte short), and small pictures of each variant.
// For wux's PNG input: the same pictures as PNGs from the PNG writer, and
// files built chunk by chunk, sound and damaged, that take its other paths.
// Usage: make_fuzz_seeds OUT_DIR PICTURE...
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "assets/common/wux_writer.h"
#include "graphics/wux_decode.h"
#include "hosts/picture/png_writer.h"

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

void PutBigEndian(Bytes* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(v >> shift));
}

Bytes Chunk(const char* type, const Bytes& data) {
  Bytes out;
  PutBigEndian(&out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // Over the type and the data; zlib takes a null pointer for the start value.
  const uLong crc = crc32(crc32(0, nullptr, 0), out.data() + 4, static_cast<uInt>(out.size() - 4));
  PutBigEndian(&out, static_cast<std::uint32_t>(crc));
  return out;
}

// A PNG put together chunk by chunk; the defaults make a sound 320x200
// indexed picture whose rows use each filter type in turn.
struct PngParts {
  std::uint32_t width = 320, height = 200;
  std::uint8_t depth = 8, colour = 3, interlace = 0;
  int plte_entries = 256;
  int off_scale = -1;      // this component 2, between the scalings of 0 and 1
  Bytes ancillary;         // whole chunks between PLTE and IDAT
  int idat_chunks = 1;
  std::size_t idat_cut = 0;  // compressed bytes left out at the end
  bool iend = true;
};

Bytes Build(const PngParts& p) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBigEndian(&ihdr, p.width);
  PutBigEndian(&ihdr, p.height);
  ihdr.insert(ihdr.end(), {p.depth, p.colour, 0, 0, p.interlace});
  const Bytes head = Chunk("IHDR", ihdr);
  out.insert(out.end(), head.begin(), head.end());
  if (p.plte_entries > 0) {
    Bytes plte;
    for (int k = 0; k < 3 * p.plte_entries; ++k) plte.push_back(static_cast<std::uint8_t>((k % 64 * 255 + 31) / 63));
    if (p.off_scale >= 0 && p.off_scale < 3 * p.plte_entries) plte[static_cast<std::size_t>(p.off_scale)] = 2;
    const Bytes chunk = Chunk("PLTE", plte);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  out.insert(out.end(), p.ancillary.begin(), p.ancillary.end());
  // Rows as the header describes them, at most 200 of them, so a huge header costs nothing.
  const int channels = p.colour == 2 ? 3 : p.colour == 6 ? 4 : p.colour == 4 ? 2 : 1;
  const std::size_t row_bytes = (std::size_t(std::min<std::uint32_t>(p.width, 320)) * channels * p.depth + 7) / 8;
  Bytes raw;
  for (std::uint32_t y = 0; y < std::min<std::uint32_t>(p.height, 200); ++y) {
    raw.push_back(static_cast<std::uint8_t>(y % 5));
    for (std::size_t x = 0; x < row_bytes; ++x) raw.push_back(static_cast<std::uint8_t>((x * 7 + y * 3) % 23));
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(packed_size - std::min<std::size_t>(p.idat_cut, packed_size));
  const std::size_t part = packed.size() / static_cast<std::size_t>(p.idat_chunks) + 1;
  for (std::size_t at = 0; at < packed.size(); at += part) {
    const Bytes chunk = Chunk("IDAT", Bytes(packed.begin() + static_cast<long>(at),
                                            packed.begin() + static_cast<long>(std::min(packed.size(), at + part))));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  if (p.iend) {
    const Bytes end = Chunk("IEND", {});
    out.insert(out.end(), end.begin(), end.end());
  }
  return out;
}

// The pictures as PNGs and the chunk-built files, each with its name.
std::vector<std::pair<std::string, Bytes>> PngSeeds(const std::vector<std::pair<std::string, Bytes>>& pictures) {
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (const auto& [name, bytes] : pictures) {
    graphics::WuxVariant variant;
    if (bytes.size() < 5 || !graphics::WuxVariantOf(bytes.data(), &variant)) continue;
    graphics::Palette palette{};
    Bytes pixels(graphics::kFrameBytes);
    graphics::WuxMemorySource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    if (graphics::DecodeWux(variant, source, palette, pixels.data()).status != graphics::WuxStatus::kOk) continue;
    Bytes png = png::EncodeIndexed(320, 200, pixels.data(), palette.data());
    bool seen = false;
    for (const auto& seed : seeds) seen = seen || seed.second == png;
    if (!seen) seeds.push_back({name + ".png", std::move(png)});
  }
  const Bytes whole = seeds.empty() ? Bytes() : seeds.front().second;
  for (std::size_t cut : {std::size_t{20}, std::size_t{40}, std::size_t{900}, whole.size() / 2, whole.size() - 1})
    if (cut < whole.size())
      seeds.push_back({"writer.cut" + std::to_string(cut), Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))});

  const std::vector<std::pair<std::string, std::function<void(PngParts*)>>> built = {
      {"sound", [](PngParts*) {}},
      {"short_plte", [](PngParts* p) { p->plte_entries = 16; }},
      {"ancillary", [](PngParts* p) {
         Bytes trns(256);
         for (std::size_t i = 0; i < trns.size(); ++i) trns[i] = static_cast<std::uint8_t>(255 - i);
         for (const Bytes& c : {Chunk("tRNS", trns), Chunk("gAMA", {0, 1, 0x86, 0xA0}), Chunk("tEXt", {'a', 0, 'b'}),
                                Chunk("bKGD", {3}), Chunk("pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 0}),
                                Chunk("sPLT", {'x', 0, 8, 1, 2, 3, 4, 0, 1})})
           p->ancillary.insert(p->ancillary.end(), c.begin(), c.end());
       }},
      {"split_idat", [](PngParts* p) { p->idat_chunks = 7; }},
      {"interlaced", [](PngParts* p) { p->interlace = 1; }},
      {"depth4", [](PngParts* p) { p->depth = 4; p->plte_entries = 16; }},
      {"depth1", [](PngParts* p) { p->depth = 1; p->plte_entries = 2; }},
      {"depth16_grey", [](PngParts* p) { p->depth = 16; p->colour = 0; p->plte_entries = 0; }},
      {"rgb", [](PngParts* p) { p->colour = 2; p->plte_entries = 0; }},
      {"no_plte", [](PngParts* p) { p->plte_entries = 0; }},
      {"off_scale", [](PngParts* p) { p->off_scale = 3 * 200 + 1; }},
      {"wide", [](PngParts* p) { p->width = 321; }},
      {"huge", [](PngParts* p) { p->width = 16384; p->height = 4096; }},
      {"idat_cut", [](PngParts* p) { p->idat_cut = 9; }},
      {"no_iend", [](PngParts* p) { p->iend = false; }},
  };
  for (const auto& [name, change] : built) {
    PngParts parts;
    change(&parts);
    seeds.push_back({"chunks_" + name, Build(parts)});
  }
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR PICTURE...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  for (const char* reader : {"read_picture", "wux01", "wux03", "wux04", "png_picture"})
    std::filesystem::create_directories(out / reader);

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
  for (const auto& [name, bytes] : PngSeeds(files)) {
    if (!Write(out / "png_picture" / name, bytes)) {
      std::fprintf(stderr, "make_fuzz_seeds: cannot write into %s\n", (out / "png_picture").c_str());
      return 1;
    }
  }
  return 0;
}
