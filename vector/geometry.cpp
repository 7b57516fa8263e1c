#include "vector/geometry.h"

#include <cmath>
#include <cstdlib>

#include "dos/clock.h"

namespace vector {
namespace {

Vertex3 Minus(const Vertex3& a, const Vertex3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

double Dot(const Vertex3& a, const Vertex3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The face perpendicular n = (Q - P) x (R - P); its direction follows the vertex order.
Vertex3 Perpendicular(const Vertex3& p, const Vertex3& q, const Vertex3& r) {
  const Vertex3 u = Minus(q, p), v = Minus(r, p);
  return {u.y * v.z - u.z * v.y,   // n.x
          u.z * v.x - u.x * v.z,   // n.y
          u.x * v.y - u.y * v.x};  // n.z
}

}  // namespace

RotationMatrix BuildRotation(double alpha, double beta, double gamma) {
  const double ca = std::cos(alpha), sa = std::sin(alpha);
  const double cb = std::cos(beta), sb = std::sin(beta);
  const double cg = std::cos(gamma), sg = std::sin(gamma);
  RotationMatrix r{};
  r.m[0][0] = ca * cb;                  // M11
  r.m[0][1] = sa * cg + ca * sb * sg;   // M12
  r.m[0][2] = sa * sg - ca * sb * cg;   // M13
  r.m[1][0] = -sa * cb;                 // M21
  r.m[1][1] = ca * cg - sa * sb * sg;   // M22
  r.m[1][2] = ca * sg + sa * sb * cg;   // M23
  r.m[2][0] = sb;                       // M31
  r.m[2][1] = -cb * sg;                 // M32
  r.m[2][2] = cb * cg;                  // M33
  r.m[3][3] = 1.0;
  dos::Charge(dos::Work::kFloatOp, 6);  // six sines and cosines
  dos::Charge(dos::Work::kVertexMath);  // then the products
  return r;
}

void RotateVertices(Vertex3* model, int count, const RotationMatrix& rotation) {
  const auto& m = rotation.m;
  for (int i = 1; i <= count; ++i) {
    const Vertex3 v = model[i];
    model[i] = {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],   // x' = x M11 + y M21 + z M31
                v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],   // y' = x M12 + y M22 + z M32
                v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};  // z' = x M13 + y M23 + z M33
  }
  dos::Charge(dos::Work::kVertexMath, count);
}

bool FaceVisible(const Vertex3* model, std::uint8_t i, std::uint8_t j, std::uint8_t k) {
  const Vertex3& p = model[i];
  const Vertex3 n = Perpendicular(p, model[j], model[k]);
  const Vertex3 eye{p.x, p.y, 100.0};            // a point in front of P on the viewer's side
  const double s1 = Dot(n, Minus(eye, p));       // which side of the plane the eye is on
  const double s2 = Dot(n, Minus(model[0], p));  // which side the centre is on
  dos::Charge(dos::Work::kVertexMath, 2);        // one cross and two dot products
  return (s1 < 0 && s2 >= 0) || (s1 >= 0 && s2 < 0);
}

std::uint8_t FaceShade(const Vertex3* model, std::uint8_t i, std::uint8_t j, std::uint8_t k) {
  const Vertex3& p = model[i];
  Vertex3 n = Perpendicular(p, model[j], model[k]);
  const double length = std::sqrt(Dot(n, n));
  n = {n.x / length, n.y / length, n.z / length};  // unit perpendicular
  const Vertex3 light{0.0, 0.0, -100.0};
  const double light_length = std::sqrt(Dot(light, light));
  const Vertex3 l{light.x / light_length, light.y / light_length, light.z / light_length};
  double d = Dot(n, l);  // cosine between the perpendicular and the view axis, sign by vertex order
  const double e = Dot(n, p);  // > 0 when n points away from the centre
  // With n turned outwards, keep |cos| for faces towards the viewer, 0 for the rest.
  if ((d > 0 && e > 0) || (d <= 0 && e <= 0)) d = 0;
  // A cross product and two dots (about two vertices' worth), three divisions
  // of the normalisation (one more), and two square roots.
  dos::Charge(dos::Work::kVertexMath, 3);
  dos::Charge(dos::Work::kFloatOp, 2);
  return static_cast<std::uint8_t>(std::labs(std::lround(63.0 * d)));  // 0..63
}

}  // namespace vector
