// The ball-vector engine: depth sorts, point tables and projections, the
// sprite blit, the scene's frames, and the picture the balls fly over.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/stoneman/stoneman.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "orblet/ball_vectors.h"
#include "dos/heap.h"
#include "pc/machine.h"
#include "dos/video_bios.h"
#include "tests/support/machine_fixture.h"
#include "vector/geometry.h"
#include "tests/support/scratch_dir.h"

namespace {

using orblet::BallConfig;
using orblet::DepthOrder;
using orblet::PointTable;

// Radians per degree: the configs' alpha, beta and gamma and the 36-degree point of the third
// table are given in degrees, while std::cos, std::sin and BuildRotation take radians.
constexpr double kDegree = 3.14159265358979323846 / 180;

// Runs the test body inside the show's directory holding STONEMAN.WUX.
class InShowDir {
 public:
  // Members are built first, so the scratch directory exists and in_ has already entered it when
  // the picture is written; a failed write is only an EXPECT, so the body still runs and fails
  // later on its own.
  InShowDir() {
    std::string error;
    EXPECT_TRUE(wux::WriteFile(scratch_ / "STONEMAN.WUX", stoneman::Stoneman(), wux::Variant::k03, &error)) << error;
  }

 private:
  testing_support::ScratchDir scratch_;
  // Declared after scratch_ because its initializer reads scratch_.path(); members are destroyed
  // in reverse order, so in_ goes before scratch_ does.
  testing_support::InDirectory in_{scratch_.path()};
};

// Point tables and depth orders are indexed from 1, so seen holds n + 1 counters and slot 0 stays
// unused. A failing ASSERT returns only from this helper, and the caller's loop goes on.
void ExpectSorted(const DepthOrder& order, int n, const PointTable& points, const std::string& what) {
  std::vector<int> seen(n + 1, 0);
  for (int k = 1; k <= n; ++k) {
    ASSERT_GE(order[k], 1) << what;
    ASSERT_LE(order[k], n) << what;
    ++seen[order[k]];
  }
  for (int k = 1; k <= n; ++k) ASSERT_EQ(seen[k], 1) << what << ": not a permutation";
  // Equal depths pass in either order, which the "all equal" case depends on.
  for (int k = 1; k < n; ++k) ASSERT_GE(points[order[k]].z, points[order[k + 1]].z) << what << " at " << k;
}

TEST(DepthSort, BothSortsOrderByNonIncreasingDepth) {
  testing_support::TestMachine machine;
  // A fixed seed makes every run draw the same depths.
  std::mt19937 rng(3);
  struct Case {
    const char* what;
    int n;
    int distinct;  // depths drawn from this many values; 0: every depth equal
  };
  // The cases cover n of 1 and 2, all ties, few distinct values, and a range wide enough that ties
  // are rare.
  const Case cases[] = {{"all equal", 100, 0},      {"two values", 27, 2}, {"few values", 25, 5},
                        {"distinct", 100, 1000000}, {"single", 1, 10},     {"pair", 2, 3}};
  for (const Case& c : cases) {
    for (int trial = 0; trial < 50; ++trial) {
      PointTable points{};
      // Depths run over [-distinct/2, distinct - 1 - distinct/2]: for distinct 5 that is -2..2,
      // for distinct 2 it is -1 or 0; distinct 0 gives every point 4.5.
      for (int k = 1; k <= c.n; ++k)
        points[k].z = c.distinct ? static_cast<double>(rng() % c.distinct) - c.distinct / 2 : 4.5;
      // On trial 0, slots 1..n are put in rising depth, the exact reverse of the order both sorts
      // must produce; slot 0 is left alone.
      if (trial == 0)
        std::sort(points.begin() + 1, points.begin() + c.n + 1, [](auto& a, auto& b) { return a.z < b.z; });
      DepthOrder quick{}, selection{};
      // Both orders start as the identity 1..n; entries are bytes, so n stays under 256.
      for (int k = 1; k <= c.n; ++k) quick[k] = selection[k] = static_cast<std::uint8_t>(k);
      // QuickSort takes an inclusive index range, SelectionSort a count; both reorder indices and
      // leave the points as they are.
      orblet::QuickSort(quick, 1, c.n, points);
      orblet::SelectionSort(selection, c.n, points);
      ExpectSorted(quick, c.n, points, std::string("quicksort, ") + c.what);
      ExpectSorted(selection, c.n, points, std::string("selection sort, ") + c.what);
    }
  }
}

TEST(PointTables, StartAsTheProgramsList) {
  const PointTable one = orblet::StartPoints(orblet::kOrblet1);
  const PointTable two = orblet::StartPoints(orblet::kOrblet2);
  const PointTable three = orblet::StartPoints(orblet::kOrblet3);
  struct Case {
    const PointTable* table;
    int k;
    double x, y, z;
  };
  // Table one steps by 12 along its diagonal and has the origin at 25, table two uses multiples of
  // 25, and point 10 of table three lies on the radius-90 circle in the z = 0 plane at 36 degrees.
  const Case cases[] = {
      {&one, 1, -36, -36, -36},
      {&one, 2, -24, -24, -24},
      {&one, 3, -12, -12, -12},
      {&one, 4, -36, -36, 36},
      {&one, 24, 12, 12, 12},
      {&one, 25, 0, 0, 0},
      {&two, 1, -25, -25, 25},
      {&two, 2, 0, -25, 25},
      {&two, 4, -25, -25, 0},
      {&two, 27, 25, 25, -25},
      {&three, 10, 90 * std::cos(36 * kDegree), 90 * std::sin(36 * kDegree), 0},
      {&three, 91, 9, 0, 0},
      {&three, 100, 90, 0, 0},
  };
  for (const Case& c : cases) {
    // The tolerance allows for tables built with trigonometry.
    EXPECT_NEAR((*c.table)[c.k].x, c.x, 1e-9) << c.k;
    EXPECT_NEAR((*c.table)[c.k].y, c.y, 1e-9) << c.k;
    EXPECT_NEAR((*c.table)[c.k].z, c.z, 1e-9) << c.k;
  }
}

TEST(Projection, ExactValuesAndOrblet3Clamp) {
  struct Case {
    const BallConfig* config;
    vector::Vertex3 p;
    double scale;
    int x, y;
  };
  // The third config clamps x into 10..310 and y into 10..190; the last two cases clamp one axis
  // and then both.
  const Case cases[] = {
      {&orblet::kOrblet1, {0, 0, 0}, 1, 159, 99},
      {&orblet::kOrblet1, {36.4, -36.6, 10}, 1, 159 + 36, 99 - 37},  // 36*190/190, trunc(99 - 36.6...)
      {&orblet::kOrblet1, {-10.5, 0, 10}, 1, 148, 99},               // round(-10.5) = -11: trunc(148.0)
      {&orblet::kOrblet2, {25, -25, 0}, 1, 159 + 25, 100 - 25},      // 25*179/180 = 24.86
      {&orblet::kOrblet2, {0.5, -0.5, -1}, 1, 160, 99},              // 0.5*179/179 rounds away from zero
      {&orblet::kOrblet3, {90, 0, 0}, 0.9, 159 + 80, 101},           // 90*179/180*0.9 = 80.55
      {&orblet::kOrblet3, {-500, 0, 0}, 0.9, 10, 101},
      {&orblet::kOrblet3, {500, 0, 0}, 0.9, 310, 101},
      {&orblet::kOrblet3, {0, -500, 0}, 0.9, 159, 10},
      {&orblet::kOrblet3, {0, 500, 0}, 0.9, 159, 190},
      {&orblet::kOrblet3, {-80, 80, -80}, 0.9, 30, 190},  // 159 - 128.88 and 101 + 128.88
      {&orblet::kOrblet3, {-150, 150, -80}, 0.9, 10, 190},
  };
  for (const Case& c : cases) {
    const orblet::ScreenPos p = orblet::Project(*c.config, c.p, c.scale);
    EXPECT_EQ(p.x, c.x) << c.config->name << " " << c.p.x << "," << c.p.y << "," << c.p.z;
    EXPECT_EQ(p.y, c.y) << c.config->name << " " << c.p.x << "," << c.p.y << "," << c.p.z;
  }
  // At t = 0.3 the pulse scale is 0.5 + 0.4 sin(0.15), about 0.56.
  EXPECT_NEAR(orblet::PulseScale(0.3), 0.5 + 0.4 * std::sin(0.15), 1e-15);
}

// Every ball over a long run, against the rows and columns the frame bands
// and the missing clipping rely on; the object keeps its size.
TEST(Projection, BallsStayInsideTheirBandsOverALongRun) {
  testing_support::TestMachine machine;
  struct Case {
    const BallConfig* config;
    int left, right, top, bottom;  // columns and rows a ball may cover
  };
  const Case cases[] = {
      {&orblet::kOrblet1, 76, 240, 16, 180},
      {&orblet::kOrblet2, 103, 212, 44, 156},
      {&orblet::kOrblet3, 3, 317, 3, 197},
  };
  for (const Case& c : cases) {
    const BallConfig& b = *c.config;
    PointTable points = orblet::StartPoints(b);
    const PointTable start = points;
    // One matrix is reused for every frame, so each frame turns the object by the same step.
    const vector::RotationMatrix m = vector::BuildRotation(b.alpha * kDegree, b.beta * kDegree, b.gamma * kDegree);
    // The extents start far outside the screen, so the first ball sets all four.
    int left = 1000, right = -1000, top = 1000, bottom = -1000, clamped = 0;
    double t = 0;
    for (int frame = 0; frame < 20000; ++frame) {
      // t steps by 0.3 before the first projection, the same as the scene's first frame.
      t += 0.3;
      for (int k = 1; k <= b.points; ++k) {
        const orblet::ScreenPos p = orblet::Project(b, points[k], orblet::PulseScale(t));
        // A ball covers radius pixels on each side of its centre, so the extents include it.
        left = std::min(left, p.x - b.radius), right = std::max(right, p.x + b.radius);
        top = std::min(top, p.y - b.radius), bottom = std::max(bottom, p.y + b.radius);
        // Counts centres that land on the clamp rows 10 or 190.
        clamped += p.y == 10 || p.y == 190;
      }
      vector::RotateVertices(points.data(), b.points, m);
    }
    EXPECT_GE(left, c.left) << b.name;
    EXPECT_LE(right, c.right) << b.name;
    EXPECT_GE(top, c.top) << b.name;
    EXPECT_LE(bottom, c.bottom) << b.name;
    // The band restored and shown each frame holds every row a ball reaches.
    const int band_first_row = (b.band_offset + 1) / 320, band_last_row = (b.band_offset + 4 * b.band_words) / 320;
    EXPECT_LE(band_first_row, top) << b.name;
    EXPECT_GE(band_last_row, bottom) << b.name;
    if (b.projection == orblet::Projection::kPulse) {
      EXPECT_GT(clamped, 0) << "the clamp never came into play";
    }
    // Rotation keeps each point's distance from the origin, so after 20000 turns only rounding
    // drift may remain.
    for (int k = 1; k <= b.points; ++k) {
      const double r0 = std::sqrt(start[k].x * start[k].x + start[k].y * start[k].y + start[k].z * start[k].z);
      const double r = std::sqrt(points[k].x * points[k].x + points[k].y * points[k].y + points[k].z * points[k].z);
      EXPECT_NEAR(r, r0, 1e-6) << b.name << " point " << k;
    }
  }
}

TEST(PutSprite, ZeroBytesLeaveTheFrameAndEdgesRunOn) {
  testing_support::TestMachine machine;
  auto frame = std::make_unique<graphics::FrameBuffer>();
  // Pixels run 200..236 and are never 0 or 9, so every write shows and every skipped write does
  // too.
  for (int i = 0; i < graphics::kFrameBytes; ++i) frame->pixels[i] = static_cast<std::uint8_t>(200 + i % 37);
  const auto before = std::make_unique<graphics::FrameBuffer>(*frame);
  // A 5x3 sprite: a ring of colour 9 round a 0 centre, 0 corners.
  const std::uint8_t sprite[4 + 15] = {5, 0, 3, 0, 0, 9, 9, 9, 0, 9, 0, 0, 0, 9, 0, 9, 9, 9, 0};
  // Four header bytes give width 5 and height 3, then 15 pixels row by row.
  orblet::PutSprite(*frame, 100, 50, sprite);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) {
      const int o = (50 + r) * 320 + 100 + c;
      const std::uint8_t s = sprite[4 + r * 5 + c];
      // A zero pixel leaves the frame's own byte.
      EXPECT_EQ(frame->pixels[o], s ? s : before->pixels[o]) << r << "," << c;
    }
  // Over the right edge: the columns past 319 land at the start of the next row.
  orblet::PutSprite(*frame, 317, 10, sprite);
  // Row 0 is 0,9,9,9,0 placed from x 317: column 0 is transparent, columns 1 and 2 go to 318 and
  // 319, and columns 3 and 4 go on to offsets 320 and 321, the start of row 11.
  EXPECT_EQ(frame->pixels[10 * 320 + 318], 9);
  EXPECT_EQ(frame->pixels[10 * 320 + 319], 9);
  EXPECT_EQ(frame->pixels[11 * 320 + 0], 9);  // column 3 of the sprite's first row
  EXPECT_EQ(frame->pixels[11 * 320 + 1], before->pixels[11 * 320 + 1]);
  // Past the frame's ends nothing is written and nothing breaks.
  orblet::PutSprite(*frame, 318, 199, sprite);
  // At (-3, -2), rows 0 and 1 and the start of row 2 fall before byte 0; row 2, column 3 lands on
  // byte 0.
  orblet::PutSprite(*frame, -3, -2, sprite);
  EXPECT_EQ(frame->pixels[199 * 320 + 319], 9);
  EXPECT_EQ(frame->pixels[0], 9);  // the last row of the sprite, column 3
  int changed = 0;
  for (int i = 0; i < graphics::kFrameBytes; ++i) changed += frame->pixels[i] != before->pixels[i];
  // Eight ring pixels from each of the first two blits, plus one pixel from each of the last two,
  // give 18.
  EXPECT_EQ(changed, 8 + 8 + 1 + 1);
}

TEST(BallScene, BallSpritesAreConcentricShades) {
  InShowDir show;
  for (const BallConfig* config : {&orblet::kOrblet1, &orblet::kOrblet2, &orblet::kOrblet3}) {
    // Each config gets a fresh machine and graphics screen.
    testing_support::TestMachine machine;
    graphics::OpenGraphics();
    graphics::Palette working{};
    orblet::BallScene scene(*config, working);
    const std::uint8_t* ball = scene.ball();
    // The sprite is a square of 2r + 1 pixels centred on (r, r).
    const int r = config->radius, size = 2 * r + 1;
    ASSERT_EQ(graphics::SpriteWidth(ball), size);
    ASSERT_EQ(graphics::SpriteHeight(ball), size);
    auto at = [&](int x, int y) { return graphics::SpritePixels(ball)[y * size + x]; };
    // Shades run from first_colour at the rim up to first_colour + circles - 1 at the centre.
    const int rim = config->first_colour, centre = config->first_colour + config->circles - 1;
    EXPECT_EQ(at(r, r), centre) << config->name;
    EXPECT_EQ(at(r, 0), rim) << config->name;
    EXPECT_EQ(at(0, r), rim) << config->name;
    // Corners lie outside the disc and stay 0, so PutSprite leaves them transparent.
    EXPECT_EQ(at(0, 0), 0) << config->name;
    EXPECT_EQ(at(size - 1, size - 1), 0) << config->name;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const int v = at(x, y);
        ASSERT_TRUE(v == 0 || (v >= rim && v <= centre)) << config->name << " " << x << "," << y << ": " << v;
        // Shades never get darker towards the middle along a row.
        if (x > 0 && x <= r && v != 0 && at(x - 1, y) != 0) {
          ASSERT_GE(v, at(x - 1, y)) << config->name << " " << x << "," << y;
        }
      }
  }
}

TEST(BallScene, FirstFrameIsUnturnedAndOnlyTheBandChanges) {
  InShowDir show;
  for (const BallConfig* config : {&orblet::kOrblet1, &orblet::kOrblet2, &orblet::kOrblet3}) {
    testing_support::TestMachine machine;
    graphics::OpenGraphics();
    graphics::Palette working{};
    orblet::BallScene scene(*config, working);
    // A copy of the screen as the constructor left it, taken before the first frame is drawn.
    const auto picture = std::make_unique<graphics::FrameBuffer>(graphics::Screen());
    const PointTable start = orblet::StartPoints(*config);
    scene.DrawFrame();
    // The first frame is drawn at the scale for t = 0.3.
    const double scale = orblet::PulseScale(0.3);
    for (int k = 1; k <= config->points; ++k) {
      const orblet::ScreenPos want = orblet::Project(*config, start[k], scale);
      ASSERT_EQ(scene.position(k).x, want.x) << config->name << " " << k;
      ASSERT_EQ(scene.position(k).y, want.y) << config->name << " " << k;
    }
    // The nearest ball is drawn last: its centre shows the ball's centre colour.
    const orblet::ScreenPos nearest = scene.position(scene.order()[config->points]);
    EXPECT_EQ(graphics::Screen().pixels[nearest.y * 320 + nearest.x], config->first_colour + config->circles - 1);
    const int band_end = config->band_offset + 4 * config->band_words;
    int changed_in_band = 0;
    for (int i = 0; i < graphics::kFrameBytes; ++i) {
      // The band spans band_offset up to band_end, band_end excluded; every byte outside it must
      // match the snapshot.
      const bool in_band = i >= config->band_offset && i < band_end;
      // With a background, band bytes outside colours 64..75 must still match the picture; without
      // one, any band byte may change.
      if (!in_band) {
        ASSERT_EQ(graphics::Screen().pixels[i], picture->pixels[i]) << config->name << " outside the band at " << i;
      } else if (config->background && (graphics::Screen().pixels[i] < 64 || graphics::Screen().pixels[i] > 75)) {
        ASSERT_EQ(graphics::Screen().pixels[i], picture->pixels[i]) << config->name << " background at " << i;
      } else {
        changed_in_band += graphics::Screen().pixels[i] != picture->pixels[i];
      }
    }
    EXPECT_GT(changed_in_band, 1000) << config->name;
    // The next frame shows the turned object.
    scene.Turn();
    scene.DrawFrame();
    int moved = 0;
    for (int k = 1; k <= config->points; ++k) {
      const orblet::ScreenPos was = orblet::Project(*config, start[k], scale);
      moved += scene.position(k).x != was.x || scene.position(k).y != was.y;
    }
    EXPECT_GT(moved, config->points / 2) << config->name;
  }
}

TEST(BallScene, PaletteOfEachProgram) {
  InShowDir show;
  const wux::Picture picture = stoneman::Stoneman();
  for (const BallConfig* config : {&orblet::kOrblet1, &orblet::kOrblet2, &orblet::kOrblet3}) {
    testing_support::TestMachine machine;
    graphics::OpenGraphics();
    graphics::Palette working{};
    orblet::BallScene scene(*config, working);
    graphics::Palette hardware{};
    // Right after construction the hardware palette is still all zero, so the set-up is done while
    // the screen shows black.
    graphics::ReadPalette(hardware);
    EXPECT_EQ(hardware, graphics::Palette{}) << config->name << ": set-up is shown under black";
    // The ramp covers 13 entries with a background and 19 without.
    const int first = config->background ? 64 : 35, last = config->background ? 76 : 53;
    const orblet::Rgb from = config->ramp_from, to = config->ramp_to;
    for (int e = 0; e < 256; ++e) {
      for (int c = 0; c < 3; ++c) {
        const int got = working[e * 3 + c];
        if (e >= first && e <= last) {
          const int a = c == 0 ? from.r : c == 1 ? from.g : from.b, b = c == 0 ? to.r : c == 1 ? to.g : to.b;
          // Each channel is a + trunc(step * (b - a) / count) with count = last - first + 1, so
          // the ramp stops one step short of b: from 0 to 63 over 19 entries, entry 53 gets
          // trunc(18 * 63 / 19) = 59.
          EXPECT_EQ(got, a + static_cast<int>((e - first) * (static_cast<double>(b - a) / (last - first + 1))))
              << config->name << " entry " << e;
        } else {
          // Outside the ramp the working palette is the picture's own, or zero when there is no
          // background.
          EXPECT_EQ(got, config->background ? picture.palette[e * 3 + c] : 0) << config->name << " entry " << e;
        }
      }
    }
  }
}

TEST(Stoneman, PictureLeavesTheBallEntriesAlone) {
  const wux::Picture p = stoneman::Stoneman();
  // One byte per pixel of a 320 by 200 screen.
  ASSERT_EQ(p.pixels.size(), 64000u);
  std::vector<int> used(256, 0);
  for (std::uint8_t v : p.pixels) ++used[v];
  // No picture pixel uses the ball entries, so rewriting those palette entries recolours no part
  // of the picture.
  for (int e = stoneman::kBallFirst; e <= stoneman::kBallLast; ++e) EXPECT_EQ(used[e], 0) << "entry " << e;
  // VGA DAC components are 6-bit, 0..63.
  for (std::uint8_t c : p.palette) EXPECT_LE(c, 63);
  int colours = 0;
  for (int n : used) colours += n > 0;
  EXPECT_GT(colours, 100);  // a real picture, not a flat fill
  // Generated the same on every build.
  EXPECT_EQ(wux::Encode(p, wux::Variant::k03), wux::Encode(stoneman::Stoneman(), wux::Variant::k03));
}

// A whole program in-process with scripted keys: keys other than Esc are
// read and change nothing, Esc ends it, every heap block goes back.
TEST(BallProgram, EscEndsItAndTheFramesGoBack) {
  const testing_support::ScratchDir scratch;
  const std::string trace = scratch / "orblet3_trace.jsonl";
  auto show = std::make_unique<pc::ShowState>();
  pc::MachineState* state = &show->machine;
  state->config.seeded = true;
  // Space at 0.1 s, x at 0.2 s and Esc at 0.5 s.
  std::snprintf(state->config.keys, sizeof state->config.keys, "0.1:space 0.2:x 0.5:esc");
  std::snprintf(state->config.trace_path, sizeof state->config.trace_path, "%s", trace.c_str());
  // Starts in text mode, so the check after the run shows the program restored the mode it found.
  dos::SetVideoMode(state->vga, dos::VideoMode::kText80x25);
  {
    dos::DosSession session(show.get(), "orblet3", 300000);
    // After the run, both the total free memory and the largest free block must equal this, so
    // every block is back and the free memory is one block again.
    const std::uint32_t free_before = dos::MemAvail();
    EXPECT_EQ(RunOrblet3(), 0);
    EXPECT_EQ(dos::MemAvail(), free_before);
    EXPECT_EQ(dos::MaxAvail(), free_before);
    EXPECT_EQ(state->vga.bios.mode, dos::VideoMode::kText80x25);
  }
  std::ifstream f(trace);
  std::vector<std::string> keys;
  double esc_time = -1, end_time = -1;
  for (std::string line; std::getline(f, line);) {
    // The time is read from the text after the first colon, so each line's first field must be the
    // time; stod stops at the comma after it.
    const double t = std::stod(line.substr(line.find(':') + 1));
    // Keeps everything from "code" to the end of the line, so code must be a key event's last
    // field and the closing brace belongs to the expected text.
    if (line.find("\"event\":\"key\"") != std::string::npos) keys.push_back(line.substr(line.find("\"code\"")));
    if (line.find("\"code\":27") != std::string::npos) esc_time = t;
    if (line.find("\"scene_end\"") != std::string::npos) end_time = t;
  }
  ASSERT_EQ(keys.size(), 3u);
  // Codes 32, 120 and 27 are space, x and Esc.
  EXPECT_EQ(keys[0], "\"code\":32}");
  EXPECT_EQ(keys[1], "\"code\":120}");
  EXPECT_EQ(keys[2], "\"code\":27}");
  EXPECT_GE(esc_time, 0.5);
  EXPECT_LT(esc_time, 0.55);  // read within a frame of being pressed
  // The scene ends at the same virtual time Esc is read.
  EXPECT_EQ(end_time, esc_time);
}

}  // namespace
