#include "main/vector_scene2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "main/working_palette.h"
#include "dos/keyboard.h"
#include "dos/clock.h"
#include "dos/ports.h"
#include "vector/raster.h"

namespace vessel {

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kFlatten = 0.6;  // the vessel is built squashed in y
constexpr double kScale = 1.4;    // screen pixels per model unit
constexpr std::uint8_t kYellow = 128;  // base marks: shade + 128, all yellow
constexpr std::uint16_t kFrameUnits = graphics::kFrameBytes / 4;

struct Face {
  std::uint8_t i, j, k;
};

constexpr Face kLowerBand[12] = {{7, 8, 1},  {8, 1, 2},  {8, 9, 2},   {9, 2, 3},   {9, 10, 3}, {10, 3, 4},
                                 {10, 11, 4}, {11, 4, 5}, {11, 12, 5}, {12, 5, 6}, {12, 7, 6}, {7, 6, 1}};
constexpr Face kBase[4] = {{1, 2, 3}, {3, 4, 5}, {5, 1, 3}, {1, 5, 6}};  // one side, decided by (1, 2, 3)
constexpr Face kBaseMarks[2] = {{25, 26, 27}, {28, 29, 30}};
constexpr Face kMiddleBand[12] = {{7, 8, 13},  {13, 14, 8},  {8, 9, 14},   {14, 15, 9},  {9, 10, 15}, {15, 16, 10},
                                  {10, 11, 16}, {16, 17, 11}, {11, 12, 17}, {17, 18, 12}, {12, 7, 18}, {18, 13, 7}};
// Ten triangles only: two openings in the side and the open top let the inside show.
constexpr Face kUpperBand[10] = {{13, 14, 19}, {14, 19, 20}, {14, 15, 20}, {15, 16, 21}, {16, 21, 22},
                                 {16, 17, 22}, {17, 22, 23}, {17, 18, 23}, {18, 13, 24}, {13, 24, 19}};

// Calls row(from, n) for each row y1..y2 of `b` with the frame offset of x1
// and the bytes the row covers: an even count, x1..x2 and one more when
// x2 - x1 is even. Rows and bytes outside the frame are left out.
template <typename Row>
void ForDirtyRows(const VesselScene::Box& b, Row row) {
  const int width = 2 * ((b.x2 - b.x1) / 2 + 1);
  if (b.x1 < 0 || width <= 0) return;
  for (int y = std::max<int>(b.y1, 0); y <= std::min<int>(b.y2, graphics::kScreenHeight - 1); ++y) {
    const int from = graphics::kScreenWidth * y + b.x1;
    const int n = std::min(width, graphics::kFrameBytes - from);
    if (n > 0) row(from, n);
  }
}

}  // namespace

VesselScene::VesselScene() {
  graphics::Fill32(work_.get(), kFrameUnits, 0);
  graphics::Fill32(&graphics::Screen(), kFrameUnits, 0);

  auto ring = [&](int first, double radius, double z, double start_degrees) {
    for (int i = first; i < first + 6; ++i) {
      const double t = (60.0 * (i - first + 1) + start_degrees) * kDegree;
      model_[i] = {radius * std::cos(t), kFlatten * radius * std::sin(t), z};
    }
  };
  ring(1, 40, -50, 30);    // outer base ring
  ring(7, 55, -20, 0);     // lower belt
  ring(13, 45, 20, 0);     // upper belt
  ring(19, 25, 40, 30);    // rim
  ring(25, 30, -50, -30);  // inner base ring
  constexpr double kRimRaise[6] = {30, 20, 10, 0, 10, 20};  // slants the rim
  for (int i = 0; i < 6; ++i) model_[19 + i].z += kRimRaise[i];
  turn_ = vector::BuildRotation(std::numbers::pi / 90, std::numbers::pi / 90, std::numbers::pi / 60);

  graphics::Palette& p = kambrel::WorkingPalette();
  graphics::ClearPalette(p);
  graphics::PaletteRamp(p, 0, 63, 0, 0, 0, 33, 43, 33);          // face shades
  graphics::PaletteRamp(p, 128, 191, 63, 63, 0, 63, 63, 0);      // base marks, all yellow
  graphics::PaletteRamp(p, 192, 255, 33, 33, 33, 33, 33, 33);
  p[3 * 64] = p[3 * 64 + 1] = p[3 * 64 + 2] = 63;
}

void VesselScene::Run() {
  vector_fade::Play(
      *this, {.key_read = vector_fade::KeyRead::kBeforeTurn, .last_frame = kLastFrame, .flash_drops_keys = true},
      phases_);
}

void VesselScene::DrawSceneFrame() {
  const Box previous = box_;
  ++counter_;
  for (int i = 1; i <= kVertices; ++i) {  // parallel projection at a fixed size, y up
    x_[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(kScale * model_[i].x) + 159);
    y_[i] = static_cast<std::int16_t>(99 - static_cast<std::int32_t>(kScale * model_[i].y));
  }
  dos::Charge(dos::Work::kVertexMath, kVertices, 4);  // two multiplies and two truncations a vertex

  // Bounding box, compared as unsigned 16-bit values.
  auto u = [](std::int16_t v) { return static_cast<std::uint16_t>(v); };
  box_ = {x_[1], y_[1], x_[1], y_[1]};
  for (int i = 1; i <= kVertices; ++i) {
    if (u(x_[i]) < u(box_.x1)) box_.x1 = x_[i];
    if (u(y_[i]) < u(box_.y1)) box_.y1 = y_[i];
    if (u(x_[i]) > u(box_.x2)) box_.x2 = x_[i];
    if (u(y_[i]) > u(box_.y2)) box_.y2 = y_[i];
  }
  auto lower = [&](std::int16_t a, std::int16_t b) { return u(a) < u(b) ? a : b; };
  auto upper = [&](std::int16_t a, std::int16_t b) { return u(a) > u(b) ? a : b; };
  dirty_ = {lower(previous.x1, box_.x1), lower(previous.y1, box_.y1), upper(previous.x2, box_.x2),
            upper(previous.y2, box_.y2)};

  // Clear the dirty rectangle, two bytes at a time.
  std::int64_t bytes = 0;
  ForDirtyRows(dirty_, [&](int from, int n) {
    std::memset(work_->pixels + from, 0, static_cast<std::size_t>(n));
    bytes += n;
  });
  dos::Charge(dos::Work::kMemoryByte, bytes);

  DrawFaces();

  // The same bytes to the same place on the screen.
  std::uint8_t* screen = graphics::Screen().pixels;
  ForDirtyRows(dirty_, [&](int from, int n) {
    std::memcpy(screen + from, work_->pixels + from, static_cast<std::size_t>(n));
  });
  dos::ChargeVideo(static_cast<std::uint32_t>(bytes));
}

void VesselScene::DrawFaces() {
  graphics::FrameBuffer& frame = *work_;
  const vector::Vertex3* m = model_.data();
  auto fill = [&](const Face& f, std::uint8_t colour) {
    vector::FillTriangle(frame, x_[f.i], y_[f.i], x_[f.j], y_[f.j], x_[f.k], y_[f.k], colour);
  };
  auto shaded = [&](const Face& f) {  // sides facing away shade 0 and are skipped
    const std::uint8_t shade = vector::FaceShade(m, f.i, f.j, f.k);
    if (shade > 0) fill(f, shade);
  };
  for (const Face& f : kLowerBand) shaded(f);
  if (vector::FaceVisible(m, 1, 2, 3)) {  // the base is drawn when visible, whatever its shade
    const std::uint8_t shade = vector::FaceShade(m, 1, 2, 3);
    for (const Face& f : kBase) fill(f, shade);
  }
  for (const Face& f : kBaseMarks) {
    const std::uint8_t shade = vector::FaceShade(m, f.i, f.j, f.k);
    if (shade > 0) fill(f, static_cast<std::uint8_t>(shade + kYellow));
  }
  for (const Face& f : kMiddleBand) shaded(f);
  for (const Face& f : kUpperBand) shaded(f);
}

void VesselScene::Turn() { vector::RotateVertices(model_.data(), kVertices, turn_); }

}  // namespace vessel
