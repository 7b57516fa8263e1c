#include "main/vector_scene3.h"

#include <cmath>
#include <numbers>

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "main/working_palette.h"
#include "dos/keyboard.h"
#include "dos/clock.h"
#include "dos/program.h"
#include "vector/raster.h"

namespace star_ball {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kRadius = 60;  // every star vertex lies on this sphere
constexpr std::uint8_t kFarColour = 1;   // (30, 30, 30)
constexpr std::uint8_t kNearColour = 2;  // (60, 60, 60)
constexpr std::uint8_t kBands = 64;      // 64..113: one blue shade per four rows
constexpr std::uint16_t kFrameUnits = graphics::kFrameBytes / 4;

// Where each star goes on the ball: TurnZXY angles in degrees.
struct Placement {
  std::int16_t ax, ay, az;
};
constexpr Placement kPlacements[StarBallScene::kStars] = {
    {0, 0, 0},    {60, 0, 0},    {120, 0, 0},   {180, 0, 0},   {240, 0, 0},  {300, 0, 0},  {30, 0, 45},
    {90, 0, 45},  {150, 0, 45},  {210, 0, 45},  {270, 0, 45},  {330, 0, 45}, {30, 0, 315}, {90, 0, 315},
    {150, 0, 315}, {210, 0, 315}, {270, 0, 315}, {330, 0, 315}, {0, 0, 90},   {0, 0, 270}};

struct Face {
  std::uint8_t i, j, k;  // local vertex numbers 1..11
};
// Five arms, then the five triangles of the centre.
constexpr Face kStarFaces[10] = {{8, 4, 3}, {9, 4, 5}, {5, 10, 6}, {6, 2, 11}, {7, 3, 2},
                                 {3, 4, 1}, {1, 4, 5}, {1, 5, 6},  {1, 6, 2},  {1, 2, 3}};

void TurnX(vector::Vertex3& v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  v = {v.x, c * v.y - s * v.z, s * v.y + c * v.z};
}
void TurnY(vector::Vertex3& v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  v = {c * v.x + s * v.z, v.y, -s * v.x + c * v.z};
}
void TurnZ(vector::Vertex3& v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  v = {c * v.x - s * v.y, s * v.x + c * v.y, v.z};
}

}  // namespace

void TurnXYZ(vector::Vertex3& v, std::int16_t ax, std::int16_t ay, std::int16_t az) {
  TurnX(v, ax * kDegree);
  TurnY(v, ay * kDegree);
  TurnZ(v, az * kDegree);
}

void TurnZXY(vector::Vertex3& v, std::int16_t ax, std::int16_t ay, std::int16_t az) {
  TurnZ(v, az * kDegree);
  TurnX(v, ax * kDegree);
  TurnY(v, ay * kDegree);
}

StarBallScene::StarBallScene() {
  graphics::SetTargetFrame(*work_);
  graphics::Fill32(&graphics::Screen(), kFrameUnits, 0);

  // Each star is built around the top of the sphere, then turned to its place.
  for (int g = 0; g < kStars; ++g) {
    vector::Vertex3* star = &model_[kStarVertices * g];  // star[1..11]
    for (int v = 1; v <= kStarVertices; ++v) star[v] = {0, kRadius, 0};
    for (int k = 0; k < 5; ++k) {
      TurnXYZ(star[2 + k], 5, static_cast<std::int16_t>(72 * k), 0);        // inner ring, 5 degrees off the apex
      TurnXYZ(star[7 + k], 10, static_cast<std::int16_t>(36 + 72 * k), 0);  // outer ring, 10 degrees off
    }
    for (int v = 1; v <= kStarVertices; ++v) TurnZXY(star[v], kPlacements[g].ax, kPlacements[g].ay, kPlacements[g].az);
  }
  dos::Charge(dos::Work::kVertexMath, 2 * kVertices);  // two turns a vertex while building
  turn_ = vector::BuildRotation(std::numbers::pi / 45, std::numbers::pi / 45, std::numbers::pi / 30);

  graphics::Palette& p = kambrel::WorkingPalette();
  graphics::ClearPalette(p);
  graphics::SetBorder(0);
  graphics::PaletteRamp(p, kNearColour, kNearColour, 60, 60, 60, 60, 60, 60);
  graphics::PaletteRamp(p, kFarColour, kFarColour, 30, 30, 30, 30, 30, 30);
  graphics::PaletteRamp(p, 64, 127, 0, 0, 0, 0, 0, 63);  // the bands, dark to bright blue
  p[0] = p[1] = p[2] = 0;

  // The bands are drawn on the screen while every entry is still white, kept, and cleared away.
  for (int y = 0; y < graphics::kScreenHeight; ++y) {
    graphics::SetColor(static_cast<std::uint8_t>(kBands + y / 4));
    graphics::Line(0, y, graphics::kScreenWidth - 1, y);
  }
  graphics::Copy32(&graphics::Screen(), background_.get(), kFrameUnits);
  graphics::ClearDevice();
}

StarBallScene::~StarBallScene() { graphics::TargetScreen(); }

void StarBallScene::Run() {
  vector_fade::Play(*this, {.key_read = vector_fade::KeyRead::kAfterTurn, .after_fall = [] { graphics::SetBorder(0); }},
                    phases_);
}

void StarBallScene::DrawSceneFrame() {
  graphics::Copy32(background_.get(), work_.get(), kFrameUnits);
  a_ += 0.075;
  h_ = static_cast<std::int16_t>(119 - std::lround(40 * std::sin(2 * a_)));  // 79..159, about 42 frames a bounce
  sy_ = h_ > 139 ? 1 - (h_ - 139) / 60.0 : 1;  // low down the lowest point stays on row 199
  dos::Charge(dos::Work::kFloatOp);

  for (int i = 1; i <= kVertices; ++i) {
    x_[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(model_[i].x) + 159);
    y_[i] = static_cast<std::int16_t>(h_ - static_cast<std::int32_t>(model_[i].y * sy_));
  }
  dos::Charge(dos::Work::kVertexMath, kVertices, 5);  // one multiply and two truncations a vertex

  // Far half first, near half over it; a triangle across z = 0 is in neither.
  for (bool near : {false, true}) {
    for (int g = 0; g < kStars; ++g) {
      const int base = kStarVertices * g;
      for (const Face& f : kStarFaces) {
        const int i = base + f.i, j = base + f.j, k = base + f.k;
        const bool far_side = model_[i].z < 0 && model_[j].z < 0 && model_[k].z < 0;
        const bool near_side = model_[i].z >= 0 && model_[j].z >= 0 && model_[k].z >= 0;
        if (near ? near_side : far_side)
          vector::FillTriangle(x_[i], y_[i], x_[j], y_[j], x_[k], y_[k], near ? kNearColour : kFarColour);
      }
    }
  }
  graphics::Copy32(work_.get(), &graphics::Screen(), kFrameUnits);
}

void StarBallScene::Turn() { vector::RotateVertices(model_.data(), kVertices, turn_); }

}  // namespace star_ball
