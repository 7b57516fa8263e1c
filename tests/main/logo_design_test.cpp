// The logo's letters as a triangle table: within the box, cells and grid, and
// a clean triangulation (no overlaps, no corner on another triangle's side,
// one winding), so every frame of the spin is a solid shape without cracks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "main/logo_spin.h"

namespace {

using logo::kTriangleCount;
using logo::kTriangles;
using logo::kVertexCount;
using logo::kVertices;

double Cross(int a, int b, int c) {  // twice the signed area, screen orientation (y down)
  const auto& p = kVertices[a];
  const auto& q = kVertices[b];
  const auto& r = kVertices[c];
  return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
}

int CellOf(double x) { return static_cast<int>(std::floor((x + 54) / 27)); }  // 0..3; x = -27 etc. starts a cell

TEST(LogoDesign, VerticesLieOnTheGridInsideTheBox) {
  EXPECT_EQ(kVertices[0].x, 0);
  EXPECT_EQ(kVertices[0].y, 0);
  EXPECT_EQ(kVertices[0].z, 0);
  for (int i = 1; i <= kVertexCount; ++i) {
    const auto& v = kVertices[i];
    EXPECT_EQ(v.z, 0) << "vertex " << i;
    EXPECT_EQ(std::fmod(v.x, 3.0), 0) << "vertex " << i;
    EXPECT_EQ(std::fmod(v.y, 3.0), 0) << "vertex " << i;
    EXPECT_GE(v.x, -54);
    EXPECT_LE(v.x, 54);
    EXPECT_GE(v.y, -36);
    EXPECT_LE(v.y, 36);
  }
}

TEST(LogoDesign, EachLetterKeepsToItsCellAndClearOfItsNeighbours) {
  // Triangle by triangle: all three corners in one 27-unit cell, and a vertex
  // belongs to one letter only, so no two letters touch.
  std::map<int, int> cell_of_vertex;
  std::set<int> cells;
  for (const auto& t : kTriangles) {
    const int vs[3] = {t.a, t.b, t.c};
    double lo = 1e9, hi = -1e9;
    for (int v : vs) lo = std::min(lo, kVertices[v].x), hi = std::max(hi, kVertices[v].x);
    const int cell = CellOf(lo);
    EXPECT_LE(hi, -54 + 27 * (cell + 1)) << "triangle " << t.a << "," << t.b << "," << t.c << " leaves its cell";
    for (int v : vs) {
      auto [it, fresh] = cell_of_vertex.emplace(v, cell);
      EXPECT_EQ(it->second, cell) << "vertex " << v << " is shared by two letters";
    }
    cells.insert(cell);
  }
  EXPECT_EQ(cells.size(), 4u);
  EXPECT_EQ(static_cast<int>(cell_of_vertex.size()), kVertexCount);  // every vertex is used
  // The outer letters reach the box's sides, top and bottom.
  double left = 0, right = 0, top = 0, bottom = 0;
  for (int i = 1; i <= kVertexCount; ++i) {
    left = std::min(left, kVertices[i].x);
    right = std::max(right, kVertices[i].x);
    top = std::min(top, kVertices[i].y);
    bottom = std::max(bottom, kVertices[i].y);
  }
  EXPECT_EQ(left, -54);
  EXPECT_EQ(right, 54);
  EXPECT_EQ(top, -36);
  EXPECT_EQ(bottom, 36);
}

TEST(LogoDesign, TrianglesAreProperAndWoundAlike) {
  for (const auto& t : kTriangles) {
    ASSERT_GE(t.a, 1);
    ASSERT_LE(t.a, kVertexCount);
    ASSERT_GE(t.b, 1);
    ASSERT_LE(t.b, kVertexCount);
    ASSERT_GE(t.c, 1);
    ASSERT_LE(t.c, kVertexCount);
    EXPECT_GT(Cross(t.a, t.b, t.c), 0) << t.a << "," << t.b << "," << t.c << " is flat or wound the other way";
  }
}

TEST(LogoDesign, NeighboursShareWholeEdgesAndNeverOverlap) {
  // Each directed edge once; an inner edge twice, once each way.
  std::map<std::pair<int, int>, int> directed;
  for (const auto& t : kTriangles)
    for (auto [p, q] : {std::pair<int, int>{t.a, t.b}, {t.b, t.c}, {t.c, t.a}}) ++directed[{p, q}];
  for (const auto& [edge, n] : directed) EXPECT_EQ(n, 1) << "edge " << edge.first << "-" << edge.second;

  // No vertex on the inside of another triangle's edge (a T-junction) or inside a triangle.
  for (const auto& t : kTriangles) {
    const int corners[3] = {t.a, t.b, t.c};
    for (int v = 1; v <= kVertexCount; ++v) {
      if (v == t.a || v == t.b || v == t.c) continue;
      const double c0 = Cross(t.a, t.b, v), c1 = Cross(t.b, t.c, v), c2 = Cross(t.c, t.a, v);
      const bool inside_or_on = c0 >= 0 && c1 >= 0 && c2 >= 0;
      EXPECT_FALSE(inside_or_on) << "vertex " << v << " lies on or in triangle " << corners[0] << "," << corners[1]
                                 << "," << corners[2];
    }
  }

  // Points between the grid lines are covered at most once.
  int covered = 0;
  for (double y = -36 + 0.25; y < 36; y += 0.5)
    for (double x = -54 + 0.25; x < 54; x += 0.5) {
      int n = 0;
      for (const auto& t : kTriangles) {
        auto side = [&](int a, int b) {
          const auto& p = kVertices[a];
          const auto& q = kVertices[b];
          return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
        };
        n += side(t.a, t.b) > 0 && side(t.b, t.c) > 0 && side(t.c, t.a) > 0;
      }
      EXPECT_LE(n, 1) << "overlap at " << x << "," << y;
      covered += n > 0;
    }
  // Strokes 9 wide make a heavy logo: between a third and two thirds of the box is ink.
  const double share = covered / (144.0 * 216.0);
  EXPECT_GT(share, 1.0 / 3);
  EXPECT_LT(share, 2.0 / 3);
}

}  // namespace
