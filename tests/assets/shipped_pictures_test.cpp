// The pictures the build ships: the title cards decode through the readers,
// round-trip through `wux decode` and `wux encode`, come out the same on every
// generator run, and no prefix of them trips a reader.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graphics/mode.h"
#include "graphics/picture.h"
#include "graphics/wux_decode.h"
#include "hosts/picture/png_writer.h"
#include "dos/ports.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wux_fixtures.h"

namespace {

using graphics::Palette;
using testing_support::TestMachine;
using wux_fixtures::Bytes;

struct TitleCard {
  const char* file;
  graphics::WuxVariant variant;
};
constexpr TitleCard kTitleCards[] = {
    {"KAMBREL.WUX", graphics::WuxVariant::k01},  {"VECTORS.WUX", graphics::WuxVariant::k03},
    {"PLASMAP.WUX", graphics::WuxVariant::k04},  {"SCROLLS.WUX", graphics::WuxVariant::k04},
    {"SHADEBBS.WUX", graphics::WuxVariant::k03}, {"SURFACE.WUX", graphics::WuxVariant::k04},
    {"THEEND.WUX", graphics::WuxVariant::k01},
};

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunTool(std::vector<std::string> args) {
  args.insert(args.begin(), WUX_TOOL);
  return testing_support::RunProgram(args).code;
}

std::string Show(const std::string& file) { return std::string(SHOW_DIR) + "/" + file; }

std::vector<std::string> ShippedPictures() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(SHOW_DIR))
    if (entry.path().extension() == ".WUX") names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Standard output to /dev/null while it lives: the readers' lines in the
// prefix loop are counted by exit code, not read.
class Silenced {
 public:
  Silenced() : saved_(dup(1)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Silenced() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

// ReadPicture into a fresh machine; exit code (-1: none), palette and screen.
struct Read {
  int exit_code;
  Palette palette{};
  Bytes screen;
};
Read ReadThroughProgram(const std::string& path) {
  TestMachine m;
  graphics::OpenGraphics();
  Read r;
  testing::internal::CaptureStdout();
  r.exit_code = TestMachine::ExitCodeOf([&] { graphics::ReadPicture(r.palette, path); });
  dos::FlushConsoleCopy();
  testing::internal::GetCapturedStdout();
  r.screen.assign(dos::VideoMemory(), dos::VideoMemory() + graphics::kFrameBytes);
  return r;
}

TEST(TitleCards, AreTheSevenPlannedVariantsWithVgaPalettesAndRichArt) {
  bool variants_used[3] = {};
  for (const TitleCard& card : kTitleCards) {
    SCOPED_TRACE(card.file);
    const Bytes file = ReadBytes(Show(card.file));
    ASSERT_GE(file.size(), 5u) << "missing from the show's directory";
    graphics::WuxVariant v;
    ASSERT_TRUE(graphics::WuxVariantOf(file.data(), &v));
    EXPECT_EQ(v, card.variant);
    variants_used[static_cast<int>(v)] = true;
    const Read r = ReadThroughProgram(Show(card.file));
    ASSERT_EQ(r.exit_code, -1);
    EXPECT_TRUE(std::all_of(r.palette.begin(), r.palette.end(), [](std::uint8_t c) { return c <= 63; }));
    bool used[256] = {};
    for (std::uint8_t p : r.screen) used[p] = true;
    EXPECT_GE(std::count(std::begin(used), std::end(used), true), 128) << "a flat picture";
    // Not dark all over: a card is looked at for 2.5 s.
    int brightest = 0;
    for (int e = 0; e < 256; ++e)
      if (used[e]) brightest = std::max(brightest, r.palette[3 * e] + r.palette[3 * e + 1] + r.palette[3 * e + 2]);
    EXPECT_GE(brightest, 150);
  }
  EXPECT_TRUE(variants_used[0] && variants_used[1] && variants_used[2]);
}

TEST(TitleCards, GeneratorWritesTheSameBytesOnEveryRun) {
  const testing_support::ScratchDir scratch;
  const std::string dir = scratch.path();
  const testing_support::RunResult r = testing_support::RunProgram({MAKE_TITLE_CARDS, dir});
  ASSERT_EQ(r.code, 0) << r.err;
  for (const TitleCard& card : kTitleCards) {
    SCOPED_TRACE(card.file);
    const Bytes again = ReadBytes(dir + "/" + card.file);
    EXPECT_FALSE(again.empty());
    EXPECT_TRUE(again == ReadBytes(Show(card.file)));
  }
}

// Every picture in the show's directory, the title cards and the scenes' own.
TEST(ShippedPictures, RoundTripThroughWuxDecodeAndEncode) {
  const testing_support::ScratchDir scratch;
  const std::vector<std::string> names = ShippedPictures();
  ASSERT_GE(names.size(), std::size(kTitleCards));
  const std::string png = scratch / "round.png", back = scratch / "round.WUX";
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Bytes file = ReadBytes(Show(name));
    graphics::WuxVariant v;
    ASSERT_TRUE(file.size() >= 5 && graphics::WuxVariantOf(file.data(), &v));
    const Read r = ReadThroughProgram(Show(name));
    ASSERT_EQ(r.exit_code, -1);

    ASSERT_EQ(RunTool({"decode", Show(name), png}), 0);
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels, palette8;
    std::string error;
    ASSERT_TRUE(png::ReadIndexed(png, &w, &h, &pixels, &palette8, &error)) << error;
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    EXPECT_TRUE(pixels == r.screen) << "the tool and the program decode differently";
    for (int k = 0; k < 768; ++k) ASSERT_EQ(palette8[k], (r.palette[k] * 255 + 31) / 63) << "component " << k;

    const char* variant = v == graphics::WuxVariant::k01 ? "01" : v == graphics::WuxVariant::k03 ? "03" : "04";
    ASSERT_EQ(RunTool({"encode", png, back, "--variant", variant}), 0);
    const Bytes again = ReadBytes(back);
    const Read r2 = ReadThroughProgram(back);
    EXPECT_EQ(r2.exit_code, -1);
    EXPECT_TRUE(r2.screen == r.screen);
    EXPECT_EQ(r2.palette, r.palette);
    // Our generators write the smallest file, so it comes back byte for byte;
    // in any case the tool's file is never larger.
    EXPECT_LE(again.size(), file.size());
    bool title_card = false;
    for (const TitleCard& card : kTitleCards) title_card |= name == card.file;
    if (title_card) {
      EXPECT_TRUE(again == file);
    }
  }
}

// Every prefix of one card of each variant: WUX01 and WUX03 end with
// run-time error 100 unless whole; a WUX04 prefix past the palette keeps the
// pixels it holds and leaves the rest of the screen. Every prefix goes
// through the decoding core; the program's dispatcher sees every prefix
// around the headers and the run table, the end, and each 4096-byte fill
// boundary, and every 97th in between.
struct PrefixCheck {
  graphics::WuxVariant variant;
  std::size_t size;
  const Read& whole;

  int WantedExit(std::size_t n) const {
    if (n == size || (variant == graphics::WuxVariant::k04 && n >= 773)) return -1;
    return 100;
  }
  // Decoded pixels match the whole picture; the rest is untouched.
  bool Matches(const Palette& palette, const std::uint8_t* screen) const {
    const std::uint8_t* end = screen + graphics::kFrameBytes;
    const std::uint8_t* p = std::mismatch(screen, end, whole.screen.data()).first;
    return palette == whole.palette && std::all_of(p, end, [](std::uint8_t b) { return b == 0xEE; });
  }
};

TEST(ShippedPictures, EveryPrefixIsHandled) {
  const testing_support::ScratchDir scratch;
  for (const char* name : {"KAMBREL.WUX", "VECTORS.WUX", "SCROLLS.WUX"}) {  // the smaller cards of 03 and 04
    SCOPED_TRACE(name);
    const Bytes file = ReadBytes(Show(name));
    ASSERT_GT(file.size(), 773u);
    graphics::WuxVariant v;
    ASSERT_TRUE(graphics::WuxVariantOf(file.data(), &v));
    const Read whole = ReadThroughProgram(Show(name));
    ASSERT_EQ(whole.exit_code, -1);
    const PrefixCheck check{v, file.size(), whole};
    int failures = 0;

    std::vector<std::uint8_t> pixels(graphics::kFrameBytes);
    for (std::size_t n = 0; n <= file.size() && failures < 5; ++n) {
      graphics::WuxMemorySource source(file.data(), static_cast<std::uint32_t>(n));
      Palette palette{};
      std::fill(pixels.begin(), pixels.end(), 0xEE);
      graphics::WuxDecoded d{};
      if (n >= 5) d = graphics::DecodeWux(v, source, palette, pixels.data());
      const bool whole_or_early = d.status == graphics::WuxStatus::kOk || d.status == graphics::WuxStatus::kEndedEarly;
      const bool ok = n >= 5 && (check.WantedExit(n) == -1
                                     ? whole_or_early && check.Matches(palette, pixels.data())
                                     : d.status == graphics::WuxStatus::kTruncated);
      if (!ok && n >= 5) {
        ++failures;
        ADD_FAILURE() << "core, prefix of " << n << " bytes: status " << static_cast<int>(d.status);
      }
    }

    const std::string path = wux_fixtures::WriteBytes(scratch / "prefix.WUX", file);
    TestMachine m;
    graphics::OpenGraphics();
    std::uint8_t* screen = dos::VideoMemory();
    Silenced quiet;
    for (std::size_t n = file.size() + 1; n-- > 0 && failures < 5;) {
      const std::size_t header = v == graphics::WuxVariant::k03 ? 775u + (file[5] | file[6] << 8) - 775u : 773u;
      const std::size_t fill_edge = (n + 4096 - 773 % 4096) % 4096;  // distance past a 4096-byte fill boundary
      const bool dense = n <= header + 64 || n + 64 >= file.size() || fill_edge < 4 || fill_edge > 4092;
      if (!dense && n % 97 != 0) continue;
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(n)), 0);
      std::memset(screen, 0xEE, 65536);
      Palette palette{};
      const int code = TestMachine::ExitCodeOf([&] { graphics::ReadPicture(palette, path); });
      dos::FlushConsoleCopy();
      bool ok = code == check.WantedExit(n) && (code != -1 || check.Matches(palette, screen));
      for (std::size_t p = graphics::kFrameBytes; p < 65536; ++p) ok = ok && screen[p] == 0xEE;
      if (!ok) {
        ++failures;
        ADD_FAILURE() << "program, prefix of " << n << " bytes: exit " << code << ", wanted " << check.WantedExit(n);
      }
      // A graphics mode a reader ended is started again for the next prefix.
      if (m.vga().bios.mode != dos::VideoMode::kGraphics320x200) graphics::OpenGraphics();
    }
  }
}

}  // namespace
