// The WUX writer: every variant decodes back to the picture through the
// readers' core, and WUX03 and WUX04 files are as small as the format allows
// (checked against a shortest-encoding search that knows only the format).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

#include "assets/common/art.h"
#include "assets/common/wux_writer.h"
#include "graphics/wux_decode.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr std::size_t kPixels = 64000;

// Stretches of random lengths (mostly short, some long) and colours; `high`
// lets colours 128..255 in, which WUX04 can only write as runs.
wux::Picture RandomPicture(std::uint32_t seed, bool high) {
  std::mt19937 rng(seed);
  wux::Picture p;
  for (int k = 0; k < 768; ++k) p.palette[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(rng() % 64);
  std::size_t i = 0;
  while (i < kPixels) {
    const std::uint32_t kind = rng() % 10;
    const std::size_t len = kind < 5 ? 1 + rng() % 3 : kind < 8 ? 1 + rng() % 10 : 1 + rng() % 400;
    const auto colour = static_cast<std::uint8_t>(high ? rng() % 256 : rng() % 128);
    for (std::size_t k = 0; k < len && i < kPixels; ++k) p.pixels[i++] = colour;
  }
  return p;
}

graphics::WuxVariant CoreVariant(wux::Variant v) {
  return v == wux::Variant::k01 ? graphics::WuxVariant::k01
         : v == wux::Variant::k03 ? graphics::WuxVariant::k03
                                  : graphics::WuxVariant::k04;
}

void ExpectDecodesTo(const std::vector<std::uint8_t>& file, wux::Variant v, const wux::Picture& want) {
  graphics::WuxMemorySource source(file.data(), static_cast<std::uint32_t>(file.size()));
  graphics::Palette palette{};
  std::vector<std::uint8_t> pixels(kPixels, 0xEE);
  const graphics::WuxDecoded d = graphics::DecodeWux(CoreVariant(v), source, palette, pixels.data());
  EXPECT_EQ(d.status, graphics::WuxStatus::kOk);
  EXPECT_EQ(d.bytes_used, file.size()) << "the file holds bytes the reader does not read";
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), want.palette.begin()));
  EXPECT_EQ(pixels, want.pixels);
}

// Shortest WUX04 packet stream: literals cost 1 (colours < 128), a run of
// 1..127 equal pixels costs 2.
std::size_t Shortest04(const std::vector<std::uint8_t>& px) {
  std::vector<std::size_t> best(kPixels + 1, std::numeric_limits<std::size_t>::max());
  best[0] = 0;
  for (std::size_t i = 0; i < kPixels; ++i) {
    if (px[i] < 128) best[i + 1] = std::min(best[i + 1], best[i] + 1);
    for (std::size_t k = 1; k <= 127 && i + k <= kPixels && px[i + k - 1] == px[i]; ++k)
      best[i + k] = std::min(best[i + k], best[i] + 2);
  }
  return 773 + best[kPixels];
}

// Shortest WUX03 file: a literal costs 1, a run of any length 5 (table entry
// and colour byte), and at least one run is required.
std::size_t Shortest03(const std::vector<std::uint8_t>& px) {
  constexpr std::size_t kInf = std::numeric_limits<std::size_t>::max() / 2;
  // [i][r]: cost of pixels before i, r = whether a run has been used.
  std::vector<std::array<std::size_t, 2>> best(kPixels + 1, {kInf, kInf});
  best[0][0] = 0;
  std::vector<std::size_t> same(kPixels);  // length of the equal stretch starting at i
  for (std::size_t i = kPixels; i-- > 0;) same[i] = (i + 1 < kPixels && px[i + 1] == px[i]) ? same[i + 1] + 1 : 1;
  for (std::size_t i = 0; i < kPixels; ++i) {
    for (int r = 0; r < 2; ++r) {
      if (best[i][r] >= kInf) continue;
      best[i + 1][r] = std::min(best[i + 1][r], best[i][r] + 1);
      // A run is best taken to the end of its stretch, or as a single pixel
      // when that is the only run we need.
      best[i + same[i]][1] = std::min(best[i + same[i]][1], best[i][r] + 5);
      best[i + 1][1] = std::min(best[i + 1][1], best[i][r] + 5);
    }
  }
  return 775 + best[kPixels][1];
}

TEST(WuxWriter, EveryVariantDecodesBackAndIsAsSmallAsTheFormatAllows) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    for (bool high : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (high ? " with colours over 127" : ""));
      const wux::Picture p = RandomPicture(seed, high);
      const auto f01 = wux::Encode(p, wux::Variant::k01);
      const auto f03 = wux::Encode(p, wux::Variant::k03);
      const auto f04 = wux::Encode(p, wux::Variant::k04);
      EXPECT_EQ(f01.size(), 64773u);
      ExpectDecodesTo(f01, wux::Variant::k01, p);
      ExpectDecodesTo(f03, wux::Variant::k03, p);
      ExpectDecodesTo(f04, wux::Variant::k04, p);
      EXPECT_EQ(f03.size(), Shortest03(p.pixels));
      EXPECT_EQ(f04.size(), Shortest04(p.pixels));
    }
  }
}

TEST(WuxWriter, Wux03WithoutLongStretchesStillHasOneRun) {
  wux::Picture p;
  for (std::size_t i = 0; i < kPixels; ++i) p.pixels[i] = static_cast<std::uint8_t>(i % 2 ? 200 : i % 7);  // no two neighbours equal
  p.pixels[500] = p.pixels[501] = p.pixels[502] = 9;  // the longest stretch: 3 pixels
  const auto f = wux::Encode(p, wux::Variant::k03);
  ASSERT_GE(f.size(), 779u);
  EXPECT_EQ(f[5] | f[6] << 8, 779);                 // D: one entry
  EXPECT_EQ(f[775] | f[776] << 8, 500);             // its start
  EXPECT_EQ(f[777] | f[778] << 8, 3);               // its length
  EXPECT_EQ(f.size(), Shortest03(p.pixels));
  ExpectDecodesTo(f, wux::Variant::k03, p);
}

TEST(WuxWriter, Wux04PacketsForStretchesOfEachLength) {
  struct Case {
    std::uint8_t colour;
    std::size_t length;
    std::vector<std::uint8_t> packets;
  } cases[] = {
      {5, 1, {5}},
      {5, 2, {5, 5}},
      {5, 3, {131, 5}},
      {5, 127, {255, 5}},
      {5, 128, {255, 5, 5}},
      {5, 130, {255, 5, 131, 5}},
      {200, 1, {129, 200}},
      {200, 2, {130, 200}},
      {200, 128, {255, 200, 129, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colour) + " x " + std::to_string(c.length));
    wux::Picture p;
    std::fill(p.pixels.begin(), p.pixels.begin() + static_cast<long>(c.length), c.colour);
    std::fill(p.pixels.begin() + static_cast<long>(c.length), p.pixels.end(), 7);
    const auto f = wux::Encode(p, wux::Variant::k04);
    ASSERT_GT(f.size(), 773 + c.packets.size());
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 773, f.begin() + 773 + static_cast<long>(c.packets.size())),
              c.packets);
    ExpectDecodesTo(f, wux::Variant::k04, p);
  }
}

TEST(WuxWriter, RefusesAPictureThatIsNot64000Pixels) {
  wux::Picture p;
  p.pixels.resize(100);
  EXPECT_TRUE(wux::Encode(p, wux::Variant::k04).empty());
  std::string error;
  const testing_support::ScratchDir scratch;
  EXPECT_FALSE(wux::WriteFile(scratch / "never_written.WUX", p, wux::Variant::k01, &error));
  EXPECT_FALSE(std::filesystem::exists(scratch / "never_written.WUX"));
  EXPECT_NE(error.find("64000"), std::string::npos);
}

// --- Drawing helpers the generators rely on -----------------------------------

TEST(Art, QuantizeKeepsComponentsIn0To63AndOrdersEntriesByUse) {
  wux::Canvas c(320, 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) c.at(x, y) = {x / 319.0f, y / 199.0f, x < 40 ? 1.2f : -0.2f};  // some out of range
  wux::Picture p;
  wux::Quantize(c, 16, 200, true, &p);
  std::vector<int> uses(256, 0);
  for (std::uint8_t i : p.pixels) ++uses[i];
  for (int i = 0; i < 16; ++i) EXPECT_EQ(uses[i], 0);
  for (int i = 216; i < 256; ++i) EXPECT_EQ(uses[i], 0);
  for (int i = 17; i < 216; ++i) EXPECT_LE(uses[i], uses[i - 1]) << "entry " << i;
  EXPECT_TRUE(std::all_of(p.palette.begin(), p.palette.end(), [](std::uint8_t v) { return v <= 63; }));
  // The corners come out close to the colours asked for (within 4 of 63 levels).
  auto near = [&](int x, int y, int r, int g, int b) {
    const std::uint8_t* e = &p.palette[3u * p.pixels[static_cast<std::size_t>(y) * 320 + x]];
    return std::abs(e[0] - r) <= 4 && std::abs(e[1] - g) <= 4 && std::abs(e[2] - b) <= 4;
  };
  EXPECT_TRUE(near(0, 0, 0, 0, 63));
  EXPECT_TRUE(near(319, 199, 63, 63, 0));
}

// The generators' own sin, cos, exp, log and pow against the C library over
// the ranges pictures use.
TEST(Art, PortableMathAgreesWithTheLibrary) {
  double worst = 0;
  for (int i = -4000; i <= 4000; ++i) {
    const double x = i * 0.01237;  // about -49.5..49.5
    worst = std::max({worst, std::fabs(wux::Sin(x) - std::sin(x)), std::fabs(wux::Cos(x) - std::cos(x)),
                      std::fabs(wux::Exp(x / 8) - std::exp(x / 8)) / std::exp(x / 8)});
    const double y = std::fabs(x) + 1e-3;
    worst = std::max({worst, std::fabs(wux::Log(y) - std::log(y)),
                      std::fabs(wux::Pow(y, 2.5) - std::pow(y, 2.5)) / std::pow(y, 2.5)});
  }
  EXPECT_LT(worst, 1e-12);
  EXPECT_EQ(wux::Pow(0.0, 3.0), 0.0);
  EXPECT_EQ(wux::Sin(0.0), 0.0);
}

TEST(Art, TypeFaceSetsEveryLetterAndDigitAsConnectedInk) {
  wux::TypeStyle style;
  style.cell_width = style.cell_height = 6;
  for (char ch : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    SCOPED_TRACE(std::string(1, ch));
    const std::string text(1, ch);
    wux::Mask m(static_cast<int>(wux::TextWidth(text, style)) + 4, static_cast<int>(wux::TextHeight(style)) + 4);
    wux::SetText(m, text, 2, 2, style);
    // One connected piece of ink (4-neighbourhood on cells at least half covered).
    std::vector<int> seen(m.cells.size(), 0);
    int pieces = 0, inked = 0;
    for (int y = 0; y < m.height; ++y) {
      for (int x = 0; x < m.width; ++x) {
        if (m.at(x, y) < 0.5f || seen[static_cast<std::size_t>(y * m.width + x)]) continue;
        ++pieces;
        std::vector<std::pair<int, int>> todo = {{x, y}};
        seen[static_cast<std::size_t>(y * m.width + x)] = 1;
        while (!todo.empty()) {
          auto [cx, cy] = todo.back();
          todo.pop_back();
          ++inked;
          for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = cx + dx, ny = cy + dy;
            if (nx < 0 || ny < 0 || nx >= m.width || ny >= m.height) continue;
            auto& s = seen[static_cast<std::size_t>(ny * m.width + nx)];
            if (!s && m.at(nx, ny) >= 0.5f) {
              s = 1;
              todo.push_back({nx, ny});
            }
          }
        }
      }
    }
    EXPECT_EQ(pieces, 1);
    EXPECT_GT(inked, 7 * 36);  // at least a full stroke down the glyph
  }
}

}  // namespace
