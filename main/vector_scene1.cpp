#include "main/vector_scene1.h"

#include <cmath>
#include <numbers>

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "graphics/text.h"
#include "main/working_palette.h"
#include "dos/keyboard.h"
#include "dos/clock.h"
#include "dos/program.h"
#include "vector/raster.h"

namespace diamond {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr std::uint8_t kCaptionColour = 64;
constexpr std::uint16_t kFrameUnits = graphics::kFrameBytes / 4;  // 16000 32-bit units

struct Face {
  std::uint8_t i, j, k;
};

// Crown: girdle to table, twelve triangles.
constexpr Face kCrown[12] = {{7, 8, 1},  {8, 1, 2},  {8, 9, 2},   {9, 2, 3},   {9, 10, 3}, {10, 3, 4},
                             {10, 11, 4}, {11, 4, 5}, {11, 12, 5}, {12, 5, 6}, {12, 7, 6}, {7, 6, 1}};
// The table: one side of four triangles, tested and shaded as (1, 2, 3).
constexpr Face kTable[4] = {{1, 2, 3}, {3, 4, 5}, {5, 1, 3}, {1, 5, 6}};
// Pavilion: girdle to apex.
constexpr Face kPavilion[6] = {{7, 8, 13}, {8, 9, 13}, {9, 10, 13}, {10, 11, 13}, {11, 12, 13}, {12, 7, 13}};

}  // namespace

DiamondScene::DiamondScene() {
  for (int i = 1; i <= 6; ++i) {  // the table, 30 degrees off the axes
    const double t = (60.0 * i + 30) * kDegree;
    model_[i] = {40 * std::cos(t), 40 * std::sin(t), -30};
  }
  for (int i = 7; i <= 12; ++i) {  // the girdle
    const double t = 60.0 * (i - 6) * kDegree;
    model_[i] = {55 * std::cos(t), 55 * std::sin(t), 0};
  }
  model_[13] = {0, 0, 60};  // the apex
  turn_ = vector::BuildRotation(std::numbers::pi / 90, std::numbers::pi / 90, std::numbers::pi / 45);

  graphics::WaitRetrace();
  graphics::SelectTallFont();
  graphics::WriteAt(0, 3, kCaptionColour, "         IT IS A FILLED DIAMOND");
  graphics::WriteAt(0, 5, kCaptionColour, "             with 19 SIDES!!");
  graphics::WriteAt(0, 7, kCaptionColour, "             CREATED IN 1994");
  graphics::WriteAt(0, 9, kCaptionColour, "    The main creator: TAVIK OF ZANT");
  graphics::Copy32(&graphics::Screen(), background_.get(), kFrameUnits);

  graphics::Palette& p = kambrel::WorkingPalette();  // 65..127 keep what the title card left
  graphics::PaletteRamp(p, 0, 63, 0, 0, 0, 63, 0, 63);        // face shades, black to magenta
  graphics::PaletteRamp(p, 128, 191, 0, 0, 0, 53, 53, 53);
  graphics::PaletteRamp(p, 192, 255, 0, 0, 0, 63, 63, 63);
  p[3 * kCaptionColour] = p[3 * kCaptionColour + 1] = p[3 * kCaptionColour + 2] = 63;
}

void DiamondScene::Run() {
  vector_fade::Play(*this, {.key_read = vector_fade::KeyRead::kBeforeTurn, .last_frame = kLastFrame}, phases_);
}

void DiamondScene::DrawSceneFrame() {
  graphics::Copy32(background_.get(), work_.get(), kFrameUnits);
  ++counter_;
  if (counter_ > 100)  // the caption moves up a row: bytes 320..63999 to 0..63679
    graphics::Copy32(background_->pixels + graphics::kScreenWidth, background_.get(),
                     kFrameUnits - graphics::kScreenWidth / 4);

  a1_ += 0.15;
  a2_ += 0.09;
  s_ = 0.3 * std::sin(a2_) + 0.2 * std::sin(a1_) + 1.2;   // 0.7 .. 1.7
  if (counter_ > 400) s_ = s_ / (counter_ - 400);         // shrinks away: 1/14 by frame 414
  if (counter_ < 25) s_ = s_ / (13 - counter_ / 2.0);     // zooms in: 1/12.5 in frame 1, full in 24
  dos::Charge(dos::Work::kFloatOp, 2);

  for (int i = 1; i <= kVertices; ++i) {  // parallel projection, y up
    x_[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(model_[i].x * s_) + 159);
    y_[i] = static_cast<std::int16_t>(99 - static_cast<std::int32_t>(model_[i].y * s_));
  }
  dos::Charge(dos::Work::kVertexMath, kVertices, 4);  // two multiplies and two truncations a vertex

  DrawSides();
  graphics::Copy32(work_.get(), &graphics::Screen(), kFrameUnits);
}

void DiamondScene::DrawSides() {
  // Convex: hiding the sides that face away is all the sorting it needs.
  graphics::FrameBuffer& frame = *work_;
  const vector::Vertex3* m = model_.data();
  auto side = [&](const Face& f) {
    if (vector::FaceVisible(m, f.i, f.j, f.k))
      vector::FillTriangle(frame, x_[f.i], y_[f.i], x_[f.j], y_[f.j], x_[f.k], y_[f.k],
                           vector::FaceShade(m, f.i, f.j, f.k));
  };
  for (const Face& f : kCrown) side(f);
  if (vector::FaceVisible(m, 1, 2, 3)) {
    const std::uint8_t shade = vector::FaceShade(m, 1, 2, 3);
    for (const Face& f : kTable)
      vector::FillTriangle(frame, x_[f.i], y_[f.i], x_[f.j], y_[f.j], x_[f.k], y_[f.k], shade);
  }
  for (const Face& f : kPavilion) side(f);
}

void DiamondScene::Turn() { vector::RotateVertices(model_.data(), kVertices, turn_); }

}  // namespace diamond
