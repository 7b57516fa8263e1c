#include "main/logo_spin.h"

#include <cmath>
#include <numbers>

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "main/working_palette.h"
#include "dos/keyboard.h"
#include "dos/clock.h"
#include "dos/program.h"
#include "vector/raster.h"

namespace logo {

// Screen orientation: y grows downwards. Letter by letter, outline first,
// then the points where strokes meet, so neighbouring triangles share whole
// edges and no corner sits on another triangle's side.
const std::array<vector::Vertex3, kVertexCount + 1> kVertices = {{
    {0, 0, 0},  // the centre
    // Z, x -54..-30: top bar, a diagonal 9 wide (measured across), bottom bar.
    {-54, -36, 0}, {-30, -36, 0}, {-30, -27, 0}, {-39, -27, 0}, {-54, -27, 0},  //  1..5
    {-45, 27, 0}, {-30, 27, 0}, {-30, 36, 0}, {-54, 36, 0}, {-54, 27, 0},       //  6..10
    // A, x -27..-3: two stems, a cap with cut shoulders, a crossbar.
    {-27, 36, 0}, {-27, -27, 0}, {-18, -36, 0}, {-12, -36, 0}, {-3, -27, 0},  // 11..15 left foot to right shoulder
    {-3, 36, 0}, {-12, 36, 0}, {-12, 6, 0}, {-18, 6, 0}, {-18, 36, 0},        // 16..20 right foot, crossbar, left foot
    {-18, -27, 0}, {-12, -27, 0}, {-12, -3, 0}, {-18, -3, 0},                 // 21..24 the counter
    // N, x 0..24: two stems and a diagonal band between them.
    {0, 36, 0}, {0, -36, 0}, {9, -36, 0}, {15, -9, 0}, {15, -36, 0},  // 25..29
    {24, -36, 0}, {24, 36, 0}, {15, 36, 0}, {9, 9, 0}, {9, 36, 0},    // 30..34
    // T, x 27..54: a bar across the cell and a stem 9 wide in its middle.
    {27, -36, 0}, {54, -36, 0}, {54, -27, 0}, {45, -27, 0}, {36, -27, 0}, {27, -27, 0},  // 35..40
    {45, 36, 0}, {36, 36, 0},                                                            // 41..42
}};

// All wound the same way (clockwise on the screen).
const std::array<Triangle, kTriangleCount> kTriangles = {{
    {1, 2, 3}, {1, 3, 4}, {1, 4, 5},                                  // Z top bar
    {4, 3, 6}, {4, 6, 10},                                            // Z diagonal
    {6, 7, 8}, {6, 8, 9}, {6, 9, 10},                                 // Z bottom bar
    {12, 13, 21}, {13, 14, 21}, {14, 22, 21}, {14, 15, 22},           // A cap
    {12, 21, 24}, {12, 24, 11}, {24, 19, 11}, {19, 20, 11},           // A left stem
    {22, 15, 16}, {22, 16, 23}, {23, 16, 18}, {18, 16, 17},           // A right stem
    {24, 23, 18}, {24, 18, 19},                                       // A crossbar
    {26, 27, 33}, {26, 33, 25}, {33, 34, 25},                         // N left stem
    {27, 28, 32}, {27, 32, 33},                                       // N diagonal
    {29, 30, 28}, {28, 30, 31}, {28, 31, 32},                         // N right stem
    {36, 37, 38}, {35, 36, 38}, {35, 38, 39}, {35, 39, 40},           // T bar
    {39, 38, 41}, {39, 41, 42},                                       // T stem
}};

namespace {

constexpr std::uint8_t kFirstColour = 9;  // frame n draws in n + 9
constexpr double kEye = 180;              // viewer distance and focal length, model units
constexpr double kScale = 1.5;             // screen pixels per projected unit
constexpr std::uint16_t kFrameUnits = graphics::kFrameBytes / 4;

// The band, oldest logo first: black, then blues 5 apart up to the newest's 45.
constexpr std::uint8_t kTrailBlue[LogoSpinScene::kTrailLength] = {0, 5, 10, 15, 20, 25, 30, 35, 40, 45};

}  // namespace

LogoSpinScene::LogoSpinScene() : model_(logo::kVertices) {
  graphics::SetTargetFrame(*work_);
  graphics::Fill32(work_.get(), kFrameUnits, 0);
  turn_ = vector::BuildRotation(std::numbers::pi / 90, std::numbers::pi / 90, std::numbers::pi / 60);
}

LogoSpinScene::~LogoSpinScene() { graphics::TargetScreen(); }

void LogoSpinScene::Run() {
  do MainPass();
  while (!esc_ && n_ < kDrawnFrames);
  for (int i = 0; i < kFadeFrames; ++i) FadePass();
}

void LogoSpinScene::WriteTrail() {
  graphics::Palette& p = kambrel::WorkingPalette();
  for (int k = 0; k < kTrailLength; ++k) {  // entries n .. n + 9
    const int e = 3 * (n_ + k);
    p[e] = 0;
    p[e + 1] = 0;
    p[e + 2] = kTrailBlue[k];
  }
}

void LogoSpinScene::DrawLogo() {
  t_ += 0.2;
  zoom_ = 0.4 * std::sin(t_) + 0.6;  // 0.2 .. 1.0
  dos::Charge(dos::Work::kFloatOp);
  for (int i = 1; i <= logo::kVertexCount; ++i) {  // perspective, in this order of operations
    const vector::Vertex3& v = model_[i];
    const double w = v.z + kEye;
    x_[i] = static_cast<std::int16_t>(std::lround(v.x * kEye / w * zoom_ * kScale) + 159);
    y_[i] = static_cast<std::int16_t>(std::lround(v.y * kEye / w * zoom_ * kScale) + 99);
  }
  dos::Charge(dos::Work::kVertexMath, logo::kVertexCount);  // six multiplies, two divisions, two roundings a vertex
  const auto colour = static_cast<std::uint8_t>(n_ + kFirstColour);
  for (const logo::Triangle& t : logo::kTriangles)
    vector::FillTriangle(x_[t.a], y_[t.a], x_[t.b], y_[t.b], x_[t.c], y_[t.c], colour);
}

void LogoSpinScene::MainPass() {
  WriteTrail();
  DrawLogo();  // nothing is erased: older logos stay under it in their own colours
  graphics::WaitRetrace();
  graphics::WritePalette(kambrel::WorkingPalette());
  graphics::Copy32(work_.get(), &graphics::Screen(), kFrameUnits);
  if (dos::EscPressed()) esc_ = true;
  vector::RotateVertices(model_.data(), logo::kVertexCount, turn_);
  ++n_;
  ++drawn_;
}

void LogoSpinScene::FadePass() {
  WriteTrail();
  graphics::Copy32(work_.get(), &graphics::Screen(), kFrameUnits);
  graphics::WaitRetrace();
  graphics::WritePalette(kambrel::WorkingPalette());
  ++n_;
  ++faded_;
}

}  // namespace logo
