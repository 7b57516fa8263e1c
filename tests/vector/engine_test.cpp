// The polygon engine: rotation, face tests, edge walks and triangle fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "graphics/pixels.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/vector_harness.h"
#include "vector/geometry.h"
#include "vector/raster.h"

namespace {

using graphics::FrameBuffer;
using vector::EdgeList;
using vector::Vertex3;

constexpr std::uint8_t kInk = 7;

int Offset(int x, int y) { return 320 * y + x; }

int Painted(const FrameBuffer& f) {
  return static_cast<int>(std::count_if(std::begin(f.pixels), std::end(f.pixels), [](std::uint8_t b) { return b; }));
}

class EngineTest : public ::testing::Test {
 protected:
  testing_support::TestMachine machine_;
  std::unique_ptr<FrameBuffer> frame_ = std::make_unique<FrameBuffer>();
};

// --- BuildRotation and RotateVertices -------------------------------------

TEST_F(EngineTest, RotationIsZThenYThenXForRowVectors) {
  const double a = 0.3, b = -1.1, g = 2.4;
  // Elementary right-handed turns for row vectors (v' = v R).
  const double rz[3][3] = {{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}};
  const double ry[3][3] = {{std::cos(b), 0, -std::sin(b)}, {0, 1, 0}, {std::sin(b), 0, std::cos(b)}};
  const double rx[3][3] = {{1, 0, 0}, {0, std::cos(g), std::sin(g)}, {0, -std::sin(g), std::cos(g)}};
  auto mul = [](const double p[3][3], const double q[3][3], double out[3][3]) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) out[r][c] = p[r][0] * q[0][c] + p[r][1] * q[1][c] + p[r][2] * q[2][c];
  };
  double zy[3][3], zyx[3][3];
  mul(rz, ry, zy);
  mul(zy, rx, zyx);
  const vector::RotationMatrix m = vector::BuildRotation(a, b, g);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], zyx[r][c], 1e-15) << "M" << r + 1 << c + 1;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m.m[3][i], 0.0);
  EXPECT_EQ(m.m[3][3], 1.0);
}

TEST_F(EngineTest, RotateVerticesTurnsOnlyVerticesOneToN) {
  std::array<Vertex3, 5> model = {{{1.5, -2, 3}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}, {7, 8, 9}}};
  vector::RotateVertices(model.data(), 3, vector::BuildRotation(std::numbers::pi / 2, 0, 0));
  // Vertex 0 is the centre by contract; a sentinel there shows it is never read or written.
  EXPECT_EQ(model[0].x, 1.5);
  EXPECT_EQ(model[0].y, -2);
  EXPECT_EQ(model[0].z, 3);
  EXPECT_NEAR(model[1].x, 0, 1e-12);  // x axis turned 90 degrees about z: onto y
  EXPECT_NEAR(model[1].y, 10, 1e-12);
  EXPECT_NEAR(model[2].x, -10, 1e-12);
  EXPECT_NEAR(model[3].z, 10, 1e-12);
  EXPECT_EQ(model[4].x, 7);  // past N: untouched
}

TEST_F(EngineTest, AccumulatedTurnsKeepTheirPrecision) {
  // 7200 small turns make 20 full circles; single precision drifts by far more than this.
  std::array<Vertex3, 2> model = {{{0, 0, 0}, {55, -30, 40}}};
  const vector::RotationMatrix m = vector::BuildRotation(2 * std::numbers::pi / 360, 0, 0);
  for (int i = 0; i < 7200; ++i) vector::RotateVertices(model.data(), 1, m);
  EXPECT_NEAR(model[1].x, 55, 1e-9);
  EXPECT_NEAR(model[1].y, -30, 1e-9);
  EXPECT_NEAR(model[1].z, 40, 1e-9);
}

// --- FaceVisible and FaceShade --------------------------------------------

struct FaceCase {
  const char* name;
  Vertex3 p, q, r;
  bool visible;
  std::uint8_t shade;
};

class FaceTest : public EngineTest, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(FaceTest, VisibilityAndShadeInBothVertexOrders) {
  const FaceCase& c = GetParam();
  const std::array<Vertex3, 4> model = {{{0, 0, 0}, c.p, c.q, c.r}};
  EXPECT_EQ(vector::FaceVisible(model.data(), 1, 2, 3), c.visible);
  EXPECT_EQ(vector::FaceVisible(model.data(), 1, 3, 2), c.visible);
  EXPECT_EQ(vector::FaceVisible(model.data(), 2, 1, 3), c.visible);
  EXPECT_EQ(vector::FaceShade(model.data(), 1, 2, 3), c.shade);
  EXPECT_EQ(vector::FaceShade(model.data(), 1, 3, 2), c.shade);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, FaceTest,
    ::testing::Values(
        // Outward perpendicular exactly (0, 0, 1): full light.
        FaceCase{"FacingViewer", {-10, -10, 20}, {10, -10, 20}, {0, 10, 20}, true, 63},
        // The same face behind the centre, its outward side turned away.
        FaceCase{"FacingAway", {-10, -10, -20}, {10, -10, -20}, {0, 10, -20}, false, 0},
        // Tilted 45 degrees about y towards the viewer: 63 cos 45 = 44.55, rounds to 45.
        FaceCase{"Tilted45", {20, -10, 0}, {20, 10, 0}, {0, 0, 20}, true, 45},
        // Tilted the other way and behind: still hidden, still dark.
        FaceCase{"Tilted45Away", {20, -10, 0}, {20, 10, 0}, {0, 0, -20}, false, 0},
        // Slanted, off the axis: outward perpendicular (-140, 175, 245), so
        // 63 * 245 / sqrt(110250) = 46.49 rounds to 46.
        FaceCase{"NearSlanted", {-50, 30, 40}, {-40, 45, 35}, {-35, 28, 50}, true, 46}),
    [](const ::testing::TestParamInfo<FaceCase>& info) { return info.param.name; });

TEST_F(EngineTest, EdgeOnFaceShadesZero) {
  // The plane x = 30 holds the view direction: the eye point lies on it, so only
  // the order that puts the centre behind the face counts it visible; either way
  // its colour is 0, the background's.
  const std::array<Vertex3, 4> model = {{{0, 0, 0}, {30, -10, -10}, {30, 10, -10}, {30, 0, 10}}};
  EXPECT_TRUE(vector::FaceVisible(model.data(), 1, 2, 3));
  EXPECT_EQ(vector::FaceShade(model.data(), 1, 2, 3), 0);
  EXPECT_EQ(vector::FaceShade(model.data(), 1, 3, 2), 0);
}

// --- TraceEdge ---------------------------------------------------------------

struct EdgeCase {
  const char* name;
  std::int16_t x1, y1, x2, y2;
  int pixels;   // bytes written
  int entries;  // rows entered after the first
};

class TraceEdgeTest : public EngineTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(TraceEdgeTest, DrawsTheEdgeAndRecordsWhereItEntersEachRow) {
  const EdgeCase& c = GetParam();
  EdgeList list;
  vector::TraceEdge(*frame_, c.x1, c.y1, c.x2, c.y2, kInk, list);
  EXPECT_EQ(Painted(*frame_), c.pixels);
  EXPECT_EQ(frame_->pixels[Offset(c.x1, c.y1)], kInk);
  EXPECT_EQ(frame_->pixels[Offset(c.x2, c.y2)], kInk);
  ASSERT_EQ(list.count(), c.entries);
  const int row_step = c.y2 > c.y1 ? 1 : -1;
  const int x_step = c.x2 >= c.x1 ? 1 : -1;
  for (int i = 1; i <= list.count(); ++i) {
    const int p = list.entry[i];
    const int row = c.y1 + row_step * i;  // entries go y1 +- 1, +- 2, ... up to y2
    EXPECT_EQ(p / 320, row) << "entry " << i;
    EXPECT_EQ(frame_->pixels[p], kInk) << "entry " << i << " is not a drawn pixel";
    // It is the first pixel the walk drew on that row.
    const int before = p % 320 - x_step;
    if (before >= 0 && before < 320) {
      EXPECT_EQ(frame_->pixels[Offset(before, row)], 0) << "entry " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TraceEdgeTest,
    ::testing::Values(EdgeCase{"FlatRight", 10, 10, 13, 10, 4, 0},   // four pixels, nothing appended
                      EdgeCase{"FlatLeft", 13, 10, 10, 10, 4, 0},
                      EdgeCase{"Down", 10, 10, 10, 13, 4, 3},        // (10,11), (10,12), (10,13)
                      EdgeCase{"SinglePoint", 5, 5, 5, 5, 1, 0},
                      EdgeCase{"XMajorDownRight", 0, 0, 7, 3, 8, 3},
                      EdgeCase{"XMajorUpLeft", 300, 150, 100, 60, 201, 90},
                      EdgeCase{"YMajorUpLeft", 5, 20, 2, 10, 11, 10},
                      EdgeCase{"Diagonal", 20, 20, 60, 60, 41, 40},
                      EdgeCase{"FullHeight", 319, 0, 0, 199, 320, 199},
                      EdgeCase{"FullHeightSteep", 160, 199, 170, 0, 200, 199}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

TEST_F(EngineTest, TraceEdgeWorkedWalks) {
  EdgeList flat;
  vector::TraceEdge(*frame_, 10, 10, 13, 10, kInk, flat);
  EXPECT_EQ(flat.fill, 1);
  EdgeList steep;
  vector::TraceEdge(*frame_, 10, 10, 10, 13, kInk, steep);
  ASSERT_EQ(steep.count(), 3);
  EXPECT_EQ(steep.entry[1], Offset(10, 11));
  EXPECT_EQ(steep.entry[2], Offset(10, 12));
  EXPECT_EQ(steep.entry[3], Offset(10, 13));
}

TEST_F(EngineTest, TraceEdgeExtendsTheListItIsGiven) {
  EdgeList list;
  vector::TraceEdge(*frame_, 50, 10, 40, 30, kInk, list);
  vector::TraceEdge(*frame_, 40, 30, 70, 45, kInk, list);
  ASSERT_EQ(list.count(), 35);  // 20 + 15: one entry per row 11..45
  for (int i = 1; i <= 35; ++i) EXPECT_EQ(list.entry[i] / 320, 10 + i);
  EXPECT_EQ(list.entry[20], Offset(40, 30));  // the first walk ends on the corner
}

// --- FillTriangle -------------------------------------------------------------

struct TriangleCase {
  const char* name;
  std::int16_t x[3], y[3];
  int painted;  // bytes written in all
};

class FillTriangleTest : public EngineTest, public ::testing::WithParamInterface<TriangleCase> {};

TEST_P(FillTriangleTest, FillsEveryRowAsOneRun) {
  const TriangleCase& c = GetParam();
  vector::FillTriangle(*frame_, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], kInk);
  EXPECT_EQ(Painted(*frame_), c.painted);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frame_->pixels[Offset(c.x[i], c.y[i])], kInk) << "corner " << i;
  const int top = *std::min_element(c.y, c.y + 3), bottom = *std::max_element(c.y, c.y + 3);
  for (int y = 0; y < 200; ++y) {
    const std::uint8_t* row = frame_->pixels + 320 * y;
    const auto first = std::find(row, row + 320, kInk);
    const auto last = std::find(std::make_reverse_iterator(row + 320), std::make_reverse_iterator(row), kInk);
    if (y < top || y > bottom) {
      EXPECT_EQ(first, row + 320) << "row " << y << " outside the triangle";
      continue;
    }
    ASSERT_NE(first, row + 320) << "row " << y << " left empty";
    EXPECT_TRUE(std::all_of(first, last.base(), [](std::uint8_t b) { return b == kInk; })) << "gap in row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, FillTriangleTest,
    ::testing::Values(
        // Three vertices on one row: only the edges, no span.
        TriangleCase{"FlatRow", {10, 40, 25}, {50, 50, 50}, 31},
        // Three equal vertices: one pixel.
        TriangleCase{"SinglePoint", {7, 7, 7}, {7, 7, 7}, 1},
        // Flat top: 21 edge pixels on the top row and rows 11..30 below it.
        // Row 10 + n spans 21 - 2 ceil(n / 2) pixels: 21 + 200.
        TriangleCase{"FlatTop", {10, 30, 20}, {10, 10, 30}, 221},
        // Row 10 + n spans 2 ceil(n / 2) + 1 pixels: 1 + 240.
        TriangleCase{"FlatBottom", {20, 10, 30}, {10, 30, 30}, 241},
        // One to three pixels a row: 25 + 2 * 50 + 3 * 25 + 2 * 50 + 50.
        TriangleCase{"Thin", {100, 101, 102}, {0, 199, 100}, 350},
        // Pixel (x, y) is in when the diagonal reaches row y at or after column x:
        // the sum over x of 200 - (159 + 199 x) div 319.
        TriangleCase{"FullFrameCorner", {0, 319, 0}, {0, 199, 199}, 32160}),
    [](const ::testing::TestParamInfo<TriangleCase>& info) { return info.param.name; });

TEST_F(EngineTest, FlatTopGivesBothListsEqualCountsAndFillsBelowTheTop) {
  // The long and short lists both run from the top row to the bottom.
  EdgeList long_edge, short_edges;
  vector::TraceEdge(*frame_, 10, 10, 20, 30, kInk, long_edge);
  vector::TraceEdge(*frame_, 10, 10, 30, 10, kInk, short_edges);
  vector::TraceEdge(*frame_, 30, 10, 20, 30, kInk, short_edges);
  EXPECT_EQ(long_edge.count(), 20);
  EXPECT_EQ(short_edges.count(), 20);
  auto fresh = std::make_unique<FrameBuffer>();
  vector::FillTriangle(*fresh, 10, 10, 30, 10, 20, 30, kInk);
  for (int n = 0; n <= 20; ++n) {  // row 10 + n: from the left edge at 10 + ceil(n/2) to the right at 30 - ceil(n/2)
    int ink = 0;
    for (int x = 0; x < 320; ++x) ink += fresh->pixels[Offset(x, 10 + n)] == kInk;
    EXPECT_EQ(ink, 21 - 2 * ((n + 1) / 2)) << "row " << 10 + n;
  }
}

TEST_F(EngineTest, VertexOrderDoesNotMatterWhenRowsDiffer) {
  const std::int16_t x[3] = {37, 250, 120}, y[3] = {12, 77, 190};
  vector::FillTriangle(*frame_, x[0], y[0], x[1], y[1], x[2], y[2], kInk);
  const int order[5][3] = {{0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& o : order) {
    auto other = std::make_unique<FrameBuffer>();
    vector::FillTriangle(*other, x[o[0]], y[o[0]], x[o[1]], y[o[1]], x[o[2]], y[o[2]], kInk);
    EXPECT_EQ(std::memcmp(other->pixels, frame_->pixels, graphics::kFrameBytes), 0)
        << "order " << o[0] << o[1] << o[2];
  }
}

TEST_F(EngineTest, SpansEndOneShortOfTheRightEdgeWhichTheEdgeWalkCompletes) {
  // Two triangles sharing an edge, in different colours: the shared edge's pixels
  // belong to whichever is drawn last, and no pixel between them stays empty.
  vector::FillTriangle(*frame_, 50, 20, 150, 40, 60, 180, 1);
  vector::FillTriangle(*frame_, 150, 40, 60, 180, 200, 170, 2);
  for (int y = 41; y < 170; ++y) {
    const std::uint8_t* row = frame_->pixels + 320 * y;
    const auto first = std::find_if(row, row + 320, [](std::uint8_t b) { return b; });
    const auto last = std::find_if(std::make_reverse_iterator(row + 320), std::make_reverse_iterator(row),
                                   [](std::uint8_t b) { return b; });
    EXPECT_TRUE(std::all_of(first, last.base(), [](std::uint8_t b) { return b != 0; })) << "crack in row " << y;
  }
}

TEST_F(EngineTest, LibraryBindingDrawsIntoTheTargetFrame) {
  auto target = std::make_unique<FrameBuffer>();
  auto screen_before = std::make_unique<FrameBuffer>(graphics::Screen());
  graphics::SetTargetFrame(*target);
  vector::FillTriangle(10, 10, 200, 50, 90, 180, kInk);
  graphics::TargetScreen();
  vector::FillTriangle(*frame_, 10, 10, 200, 50, 90, 180, kInk);
  EXPECT_EQ(std::memcmp(target->pixels, frame_->pixels, graphics::kFrameBytes), 0);
  EXPECT_EQ(std::memcmp(screen_before->pixels, graphics::Screen().pixels, graphics::kFrameBytes), 0);
  vector::FillTriangle(10, 10, 200, 50, 90, 180, kInk);  // the screen is the default target
  EXPECT_EQ(std::memcmp(graphics::Screen().pixels, frame_->pixels, graphics::kFrameBytes), 0);
}

TEST_F(EngineTest, PointsOffTheFrameNeverWriteOutsideIt) {
  // The engine does not clip; a bad point spoils the picture but not the memory
  // around the frame.
  struct Guarded {
    std::uint8_t before[1024];
    FrameBuffer frame;
    std::uint8_t after[2048];
  };
  auto g = std::make_unique<Guarded>();
  std::memset(g.get(), 0, sizeof(Guarded));
  vector::FillTriangle(g->frame, -40, -30, 400, 190, 10, 320, kInk);
  vector::FillTriangle(g->frame, 300, 150, 319, 250, 250, 199, kInk);
  EXPECT_TRUE(std::all_of(std::begin(g->before), std::end(g->before), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(std::begin(g->after), std::end(g->after), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(EngineTest, GoldenFan) {
  // Triangles of every slope and size around one point, each in its own colour.
  for (int i = 0; i < 24; ++i) {
    const double a0 = i * std::numbers::pi / 12, a1 = (i + 1) * std::numbers::pi / 12;
    const double r = 40 + 5 * (i % 10);
    vector::FillTriangle(*frame_, 160, 100, static_cast<std::int16_t>(160 + r * std::cos(a0) * 1.6),
                         static_cast<std::int16_t>(100 + r * std::sin(a0)),
                         static_cast<std::int16_t>(160 + r * std::cos(a1) * 1.6),
                         static_cast<std::int16_t>(100 + r * std::sin(a1)), static_cast<std::uint8_t>(i + 1));
  }
  graphics::Palette p{};
  for (int i = 1; i <= 24; ++i) {
    p[3 * i] = static_cast<std::uint8_t>(20 + i);
    p[3 * i + 1] = static_cast<std::uint8_t>(63 - 2 * i);
    p[3 * i + 2] = static_cast<std::uint8_t>(2 * i);
  }
  vector_test::Shot("engine_fan", *frame_, p);
  EXPECT_EQ(vector_test::FrameHash(*frame_), 8808149201385848509u);
}

}  // namespace
