// The generated picture files: the variants their readers ask for, shared
// palettes, run tables that fit beside a scene's frames, and a round trip
// through the programs' own readers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/scene_pictures/scene_pictures.h"
#include "graphics/mode.h"
#include "graphics/picture.h"
#include "tests/support/scene_harness.h"

namespace {

// Reads the whole named file from the show's directory; a file that cannot be opened gives an
// empty vector.
std::vector<std::uint8_t> Slurp(const std::string& name) {
  std::ifstream in(std::string(SHOW_DIR_PATH) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first five bytes as the variant tag, or an empty string when the file is shorter, so a
// missing file matches no tag.
std::string Magic(const std::vector<std::uint8_t>& f) { return f.size() < 5 ? "" : std::string(f.begin(), f.begin() + 5); }

std::vector<std::uint8_t> FilePalette(const std::vector<std::uint8_t>& f) {
  // A WUX03 file has two more bytes after its five-byte tag, so its 768-byte palette starts at
  // offset 7 rather than 5.
  const std::size_t at = Magic(f) == "WUX03" ? 7 : 5;
  return {f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(at + 768)};
}

TEST(ScenePictures, VariantsAreTheOnesTheirReadersTake) {
  const std::pair<const char*, const char*> want[] = {
      {"KEP.WUX", "WUX03"},  // the WUX03 reader loads it for three warps
      {"PLASMA.WUX", "WUX03"}, {"KEP3.WUX", "WUX03"}, {"T1.WUX", "WUX04"}, {"T2.WUX", "WUX04"}};
  for (const auto& [name, magic] : want) EXPECT_EQ(Magic(Slurp(name)), magic) << name;
  // These two files are only required to carry one of the three known tags.
  for (const char* name : {"SARKANY1.WUX", "SARKANY2.WUX"}) {
    const std::string m = Magic(Slurp(name));
    EXPECT_TRUE(m == "WUX01" || m == "WUX03" || m == "WUX04") << name;
  }
}

TEST(ScenePictures, PairsShareOnePalette) {
  EXPECT_EQ(FilePalette(Slurp("SARKANY1.WUX")), FilePalette(Slurp("SARKANY2.WUX")));
  EXPECT_EQ(FilePalette(Slurp("T1.WUX")), FilePalette(Slurp("T2.WUX")));
}

TEST(ScenePictures, RunTablesFitBesideTheTwoFramesOfAScene) {
  for (const char* name : {"KEP.WUX", "PLASMA.WUX", "KEP3.WUX"}) {
    const auto f = Slurp(name);
    ASSERT_GE(f.size(), 7u) << name;
    // Bytes 5 and 6 form a little-endian count; taking away the 775 header bytes (7 leading bytes
    // plus the 768-byte palette) leaves the run table's size, e.g. 1775 gives 1000.
    const int table = (f[5] | f[6] << 8) - 775;
    // The table must fit in the heap left over once a scene's two 64000-byte frames are taken.
    EXPECT_LE(table, static_cast<int>(picture_scenes_test::kKambrelHeap) - 2 * 64000) << name;
  }
}

TEST(ScenePictures, ReadersGiveBackWhatWasDrawn) {
  // The machine stays alive for the whole loop, so every read goes through the same screen.
  picture_scenes_test::SceneMachine m;
  for (const scene_pictures::File& file : scene_pictures::Files()) {
    const wux::Picture drawn = file.make();
    graphics::Palette palette{};
    graphics::ReadPicture(palette, file.name);
    EXPECT_EQ(std::memcmp(graphics::Screen().pixels, drawn.pixels.data(), 64000), 0) << file.name;
    EXPECT_EQ(std::memcmp(palette.data(), drawn.palette.data(), 768), 0) << file.name;
  }
}

}  // namespace
