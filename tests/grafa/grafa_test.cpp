// The surface plotter: facet colours, the functions, the projection, the plot
// on the screen and the key that ends a program.
#include "grafa/grafa.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "grafa/surface_plot.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "pc/machine.h"
#include "dos/video_bios.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

using grafa::ColourRule;
using grafa::FacetPoint;
constexpr double kPi = std::numbers::pi;

// A cell's first triangle: the corner (0, 0) at h0, (0, 4) at h1, (4, 0) at h2.
int CellColour(double h0, double h1, double h2, const grafa::SurfaceConfig& config) {
  return grafa::FacetColour({0, 0, h0}, {0, 4, h1}, {4, 0, h2}, config.light, config.rule);
}

TEST(FacetColour, Table) {
  struct Case {
    const char* what;
    double h0, h1, h2;
    int grafa3, grafa8, grafa9;
  };
  // n for (0,4,4),(4,0,0) is (0, 0.7071, -0.7071): d = sqrt(2) against (-1,1,-1), 0 against (1,-1,-1).
  // n for (0,4,-8),(4,0,0) is (0, -0.8944, -0.4472): d = -0.4472 and 1.3416 (squared 1.8).
  // n for (0,4,-4),(4,0,0) is (0, -0.7071, -0.7071): d = 0 and sqrt(2) (squared 2).
  const Case cases[] = {
      {"level cell", 5, 5, 5, 32, 21, 32},      {"level cell at height -18", -18, -18, -18, 32, 21, 32},
      {"rising along b", 0, 4, 0, 45, 0, 0},    {"falling steeply along b", 0, -8, 0, 256 - 14, 38, 42},
      {"falling along b", 0, -4, 0, 0, 42, 45},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CellColour(c.h0, c.h1, c.h2, grafa::kGrafa3), c.grafa3) << c.what;
    EXPECT_EQ(CellColour(c.h0, c.h1, c.h2, grafa::kGrafa2), c.grafa3) << c.what;
    EXPECT_EQ(CellColour(c.h0, c.h1, c.h2, grafa::kGrafa8), c.grafa8) << c.what;
    EXPECT_EQ(CellColour(c.h0, c.h1, c.h2, grafa::kGrafa9), c.grafa9) << c.what;
  }
}

TEST(FacetColour, ValuesStayInTheirBandsAndTurnedAwayIsBlack) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> height(-40, 40);
  int turned_away = 0;
  for (int n = 0; n < 20000; ++n) {
    const FacetPoint p0{8, 12, height(rng)}, p1{8, 16, height(rng)}, p2{12, 12, height(rng)};
    // d straight from its definition, to check the byte against.
    // u = (0, 4, uc), v = (4, 0, vc) before their lengths are divided out.
    const double ub = 4, uc = p1.c - p0.c, va = 4, vc = p2.c - p0.c;
    const double lu = std::hypot(ub, uc), lv = std::hypot(va, vc);
    double na = (ub * vc) / (lu * lv), nb = (uc * va) / (lu * lv), nc = -(ub * va) / (lu * lv);
    const double ln = std::sqrt(na * na + nb * nb + nc * nc);
    na /= ln, nb /= ln, nc /= ln;
    const double d = -na + nb - nc;  // light (-1, 1, -1)
    const int linear = grafa::FacetColour(p0, p1, p2, grafa::kGrafa3.light, ColourRule::kLinear);
    const int squared = grafa::FacetColour(p0, p1, p2, grafa::kGrafa3.light, ColourRule::kSquared);
    ASSERT_TRUE(linear <= 55 || linear >= 201) << linear;
    ASSERT_LE(squared, 63);
    if (std::lround(31.5 * d) < 0) {
      ++turned_away;
      ASSERT_EQ(linear, 256 + std::lround(31.5 * d)) << d;
    } else {
      ASSERT_EQ(linear, std::lround(31.5 * d)) << d;
    }
    ASSERT_EQ(squared, std::lround(21 * d * d)) << d;
  }
  EXPECT_GT(turned_away, 1000);  // the sample really covered facets turned away
}

TEST(Flower, BranchesMeetAtTwoPiAndFourPi) {
  const double eps = 1e-9;
  for (int k : {3, 5}) {
    for (double a = 0; a < 2 * kPi; a += 0.1) {
      for (double r : {2 * kPi, 4 * kPi}) {
        const double inside = grafa::Flower((r - eps) * std::cos(a), (r - eps) * std::sin(a), k);
        const double outside = grafa::Flower((r + eps) * std::cos(a), (r + eps) * std::sin(a), k);
        EXPECT_NEAR(inside, 0, 1e-12) << "k " << k << " r " << r << " angle " << a;
        EXPECT_NEAR(outside, 0, 1e-12) << "k " << k << " r " << r << " angle " << a;
      }
    }
  }
  // The bump and a petal reach their heights.
  EXPECT_DOUBLE_EQ(grafa::Flower(kPi, 0, 3), 1.0);
  EXPECT_NEAR(grafa::Flower(-3 * kPi, 0, 3), 2.0, 1e-12);  // theta = pi: cos(3 pi) = -1
  EXPECT_NEAR(grafa::Flower(0, 3 * kPi, 5), 1.0, 1e-12);   // theta = pi/2: cos(5 pi/2) = 0, half a petal
  EXPECT_NEAR(grafa::Flower(3 * kPi * std::cos(kPi / 5), 3 * kPi * std::sin(kPi / 5), 5), 2.0, 1e-12);
  EXPECT_EQ(grafa::Flower(4 * kPi, 0, 5), 0.0);
  EXPECT_EQ(grafa::Flower(10, 10, 5), 0.0);
}

TEST(Flower, AngleOnTheYAxisAndAcrossIt) {
  EXPECT_DOUBLE_EQ(grafa::FlowerAngle(0, 2), kPi / 2);
  EXPECT_DOUBLE_EQ(grafa::FlowerAngle(0, 0), kPi / 2);
  EXPECT_DOUBLE_EQ(grafa::FlowerAngle(0, -2), 3 * kPi / 2);
  EXPECT_DOUBLE_EQ(grafa::FlowerAngle(-1, 0), kPi);
  EXPECT_DOUBLE_EQ(grafa::FlowerAngle(-1, -1), 5 * kPi / 4);
  EXPECT_DOUBLE_EQ(grafa::FlowerAngle(1, -1), -kPi / 4);
  // The surface does not jump where x changes sign, above or below the axis.
  for (int k : {3, 5}) {
    for (double y : {7.5, -7.5, 9.0, -11.0}) {
      const double at = grafa::Flower(0, y, k);
      EXPECT_NEAR(grafa::Flower(1e-9, y, k), at, 1e-6) << k << " " << y;
      EXPECT_NEAR(grafa::Flower(-1e-9, y, k), at, 1e-6) << k << " " << y;
    }
  }
}

TEST(Projection, CornersAndRounding) {
  struct Case {
    int row, column;
    double height;
    int sx, sy;
  };
  const Case cases[] = {
      {0, 0, 0, 101, 50},    {59, 0, 0, -17, 168},    {0, 59, 0, 337, 78},
      {59, 59, 0, 219, 196}, {0, 0, 36, 101, 14},     {0, 0, 0.5, 101, 49},
      {0, 0, -0.5, 101, 51}, {59, 59, -18, 219, 214}, {10, 25, 1.49, 181, 81},  // 50 - round(-12 - 20 + 1.49) = 50 + 31
  };
  for (const Case& c : cases) {
    const grafa::ScreenPoint p = grafa::ProjectSample(c.row, c.column, c.height);
    EXPECT_EQ(p.x, c.sx) << c.row << "," << c.column << " h " << c.height;
    EXPECT_EQ(p.y, c.sy) << c.row << "," << c.column << " h " << c.height;
  }
}

TEST(SurfacePlot, ScreenPointExtremesOfEveryProgram) {
  testing_support::TestMachine machine;
  struct Case {
    const grafa::SurfaceConfig* config;
    int min_y, max_y;
  };
  // The flowers stand on a level plane at the corners and reach 36 up; the
  // ripples dip to -18 at the front corner.
  for (const grafa::SurfaceConfig* config : {&grafa::kGrafa2, &grafa::kGrafa3, &grafa::kGrafa8, &grafa::kGrafa9}) {
    auto plot = std::make_unique<grafa::SurfacePlot>(*config);
    plot->ComputeGrid();
    int min_x = 1000, max_x = -1000, min_y = 1000, max_y = -1000;
    for (int i = 0; i < grafa::kGrid; ++i) {
      for (int j = 0; j < grafa::kGrid; ++j) {
        const grafa::ScreenPoint p = plot->point(i, j);
        min_x = std::min<int>(min_x, p.x), max_x = std::max<int>(max_x, p.x);
        min_y = std::min<int>(min_y, p.y), max_y = std::max<int>(max_y, p.y);
        EXPECT_EQ(p.x, 101 + 4 * j - 2 * i);
      }
    }
    EXPECT_EQ(min_x, -17) << config->name;
    EXPECT_EQ(max_x, 337) << config->name;
    EXPECT_GE(min_y, 50 - 36) << config->name;
    EXPECT_LE(max_y, 196 + 18) << config->name;
    if (config->kind == grafa::SurfaceKind::kFlower) {
      EXPECT_EQ(plot->point(0, 0).y, 50) << config->name;     // level corner
      EXPECT_EQ(plot->point(59, 59).y, 196) << config->name;  // level corner
      EXPECT_LE(min_y, 50) << config->name;
    } else {
      EXPECT_GT(max_y, 199) << config->name;  // the front of the ripple lies below the screen
    }
  }
  // The sample grid stops one step short of x2, y2: GRAFA8's last sample is at pi - 2 pi/60.
  auto plot = std::make_unique<grafa::SurfacePlot>(grafa::kGrafa8);
  plot->ComputeGrid();
  const double last = kPi - 2 * kPi / 60;
  EXPECT_NEAR(plot->height(59, 59), 18 * grafa::Ripple(last, last), 1e-9);
  EXPECT_NEAR(plot->height(0, 59), 18 * grafa::Ripple(last, -kPi), 1e-9);
  EXPECT_NEAR(plot->height(0, 0), 18 * grafa::Ripple(-kPi, -kPi), 1e-9);
}

// GRAFA3's plot on the screen: level corners in colour 32, the surface cut at
// the screen's left edge without spilling onto the row above's right end.
TEST(SurfacePlot, DrawsClippedToTheScreen) {
  testing_support::TestMachine machine;
  graphics::OpenGraphics();
  auto plot = std::make_unique<grafa::SurfacePlot>(grafa::kGrafa3);
  plot->PlotSurface();
  const std::uint8_t* screen = graphics::Screen().pixels;
  auto at = [&](int x, int y) { return screen[y * 320 + x]; };
  // Inside the back corner's level cell and the front corner's.
  EXPECT_EQ(at(103, 52), 32);
  EXPECT_EQ(at(218, 195), 32);
  // The front-left corner (S[59][0] = (-17, 168)) is cut at x = 0: surface there...
  int cut = 0;
  for (int y = 150; y < 175; ++y) cut += at(0, y) == 32;
  EXPECT_GT(cut, 15);
  // ...and nothing of it appears at the right end of the rows above.
  for (int y = 150; y < 200; ++y)
    for (int x = 300; x < 320; ++x) ASSERT_EQ(at(x, y), 0) << x << "," << y;
  // Above the surface and below it the screen stays black.
  for (int x = 0; x < 320; ++x) EXPECT_EQ(at(x, 0), 0);
  for (int x = 0; x < 100; ++x) EXPECT_EQ(at(x, 199), 0);
}

// A machine with a key script and a trace, for a whole program run in-process.
struct ScriptedRun {
  std::vector<std::string> trace;
  int code = -1;
};

ScriptedRun RunWithKeys(int (*body)(), const char* keys, const std::string& trace_path) {
  std::remove(trace_path.c_str());
  auto show = std::make_unique<pc::ShowState>();
  pc::MachineState* state = &show->machine;
  state->config.seeded = true;
  state->config.seed = 1;
  std::snprintf(state->config.keys, sizeof state->config.keys, "%s", keys);
  std::snprintf(state->config.trace_path, sizeof state->config.trace_path, "%s", trace_path.c_str());
  dos::SetVideoMode(state->vga, dos::VideoMode::kText80x25);
  ScriptedRun run;
  {
    dos::DosSession session(show.get(), "grafa", 400000);
    run.code = body();
  }
  std::ifstream f(trace_path);
  for (std::string line; std::getline(f, line);) run.trace.push_back(line);
  return run;
}

double EventTime(const std::vector<std::string>& trace, const std::string& needle) {
  for (const std::string& line : trace)
    if (line.find(needle) != std::string::npos) return std::stod(line.substr(line.find(':') + 1));
  return -1;
}

TEST(SurfaceProgram, KeyPressedWhilePlottingEndsTheProgramAfterThePlot) {
  const testing_support::ScratchDir scratch;
  const std::string dir = scratch.path();
  const ScriptedRun early = RunWithKeys(RunGrafa3, "0.02:space", dir + "/grafa_early.jsonl");
  const ScriptedRun late = RunWithKeys(RunGrafa3, "10:space", dir + "/grafa_late.jsonl");
  EXPECT_EQ(early.code, 0);
  EXPECT_EQ(late.code, 0);
  const double plot_end = EventTime(early.trace, "\"scene_end\",\"scene\":\"Grafa3Plot\"");
  const double key = EventTime(early.trace, "\"key\",\"code\":32");
  ASSERT_GT(plot_end, 0.02);  // the key came while the surface was still growing
  EXPECT_GE(key, plot_end);
  EXPECT_LT(key, plot_end + 0.01);
  // The whole plot was drawn: it took exactly as long as with no key pending.
  EXPECT_EQ(plot_end, EventTime(late.trace, "\"scene_end\",\"scene\":\"Grafa3Plot\""));
  EXPECT_GE(EventTime(late.trace, "\"key\",\"code\":32"), 10.0);
  EXPECT_GT(EventTime(early.trace, "\"mode_set\",\"mode\":\"text\""), 0);
}

}  // namespace
