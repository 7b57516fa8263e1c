// Points, the per-frame rotation and the two per-face tests of the polygon
// engine. A model is an array of Vertex3 whose vertex 0 is the object's
// centre (0, 0, 0); it is never rotated and the face tests measure from it.
// Axes: x to the right, y up, z towards the viewer (right-handed).
#pragma once

#include <cstdint>

namespace vector {

struct Vertex3 {
  // Model units. Double: the turn accumulates in place frame after frame,
  // and its rounding must stay negligible over thousands of frames.
  double x, y, z;
};

// Row-vector rotation; only the upper-left 3x3 is used, the fourth row and
// column are (0, 0, 0, 1). m[0][0] is M11.
struct RotationMatrix {
  double m[4][4];
};

// Rotation about z by alpha, then about y by beta, then about x by gamma (radians).
RotationMatrix BuildRotation(double alpha, double beta, double gamma);

// Turns vertices 1..count of `model` in place by `rotation`; vertex 0 stays.
void RotateVertices(Vertex3* model, int count, const RotationMatrix& rotation);

// True when the viewer's eye point (in front of the face, z = 100) and the
// centre (vertex 0) lie on different sides of the plane of i, j, k.
bool FaceVisible(const Vertex3* model, std::uint8_t i, std::uint8_t j, std::uint8_t k);

// Flat shade 0..63 of the face i, j, k under a light along the view axis;
// 0 for a face whose outward side turns away from the viewer.
std::uint8_t FaceShade(const Vertex3* model, std::uint8_t i, std::uint8_t j, std::uint8_t k);

}  // namespace vector
