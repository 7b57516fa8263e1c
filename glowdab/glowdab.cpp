/*
 * Plays eight shade-bob phases, each a ShadeBobPhase scene built from one row of kSpecs and
 * sharing the sine tables, bob and palette that RunGlowdab owns. SetUp loads a phase's ramps (and
 * picture) into the palette during a retrace and picks the bob mask. Each Frame then advances the
 * path phases A and B, plus k for circle phases, and steps the colour of every covered pixel.
 * Between phases HandOver rolls the screen out and resets it.
 */
#include "glowdab/glowdab.h"

#include <cmath>
#include <numbers>
#include <string>

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/picture.h"
#include "dos/clock.h"
#include "dos/console.h"
#include "dos/heap.h"
#include "dos/keyboard.h"
#include "dos/clock.h"
#include "dos/ports.h"
#include "dos/program.h"

namespace glowdab {
namespace {

constexpr std::uint32_t kFrameBlock = 64000;  // bytes a roll-out takes from the heap

enum class Kind : std::uint8_t { kCircle, kSpoke };
enum class Ramps : std::uint8_t { kP1, kP2, kP3, kPS, kPP };
enum class Pattern : std::uint8_t { kDisc, kKeep, kSquare };

void WaitRetraceActive() { dos::WaitPort(0x3DA, 0x08, 0x08); }

void ChargeFloat(int ops) { dos::Charge(dos::Work::kFloatOp, ops); }

// Ramps cover entries 1..126, and kP3 also 129..254: the ranges AddBob cycles through. Entries 0,
// 127, 128 and 255 keep what the palette already held.
void ApplyRamps(graphics::Palette& p, Ramps set) {
  using graphics::PaletteRamp;
  switch (set) {
    case Ramps::kP1:
    case Ramps::kP3:
      PaletteRamp(p, 1, 42, 0, 0, 0, 0, 0, 63);
      PaletteRamp(p, 43, 84, 0, 0, 63, 63, 63, 0);
      PaletteRamp(p, 85, 126, 63, 63, 0, 0, 0, 0);
      if (set == Ramps::kP3) {
        PaletteRamp(p, 129, 170, 20, 20, 20, 20, 20, 63);
        PaletteRamp(p, 171, 212, 20, 20, 63, 63, 63, 20);
        PaletteRamp(p, 213, 254, 63, 63, 20, 20, 20, 20);
      }
      break;
    case Ramps::kP2:
      PaletteRamp(p, 1, 31, 0, 0, 0, 45, 34, 12);
      PaletteRamp(p, 32, 63, 45, 34, 12, 0, 0, 0);
      PaletteRamp(p, 64, 95, 0, 0, 0, 12, 23, 33);
      PaletteRamp(p, 96, 126, 12, 23, 33, 0, 0, 0);
      break;
    case Ramps::kPS:
      PaletteRamp(p, 1, 31, 0, 0, 0, 35, 11, 54);
      PaletteRamp(p, 32, 63, 35, 11, 54, 0, 0, 0);
      PaletteRamp(p, 64, 95, 0, 0, 0, 11, 29, 62);
      PaletteRamp(p, 96, 126, 11, 29, 62, 0, 0, 0);
      break;
    case Ramps::kPP:
      PaletteRamp(p, 1, 42, 0, 0, 0, 40, 17, 35);
      PaletteRamp(p, 43, 84, 40, 17, 35, 61, 39, 23);
      PaletteRamp(p, 85, 126, 61, 39, 23, 0, 0, 0);
      break;
  }
}

// Between phases: roll the screen out, then a black, cleared screen with the
// display start back at 0.
void HandOver() {
  RollOut();
  graphics::BlackPalette();
  graphics::ClearDevice();
  // RollOut leaves the start 200 rows back, while the bobs write at row * 320, so the next phase
  // needs the view at offset 0 again.
  SetDisplayStart(0);
}

}  // namespace

struct ShadeBobPhase::Spec {
  Kind kind;
  bool low;                 // AddBobLow instead of AddBob
  std::uint16_t frames;     // frame limit N
  double da, db;            // added to A and B every frame
  std::uint16_t step;       // s, added to k every frame
  int radius;               // R, circle phases
  std::int8_t p1, p2, p3, p4;  // spoke phases
  const char* picture;      // WUX03 background, or nullptr for black
  Ramps ramps;
  Pattern pattern;
};

// One row per phase in Spec's field order. Phase 7 keeps the disc mask phase 6 left in the shared
// bob; phase 8 switches to the square.
const ShadeBobPhase::Spec ShadeBobPhase::kSpecs[kPhaseCount] = {
    {Kind::kCircle, false, 3000, 0.01, 0.03, 20, 26, 0, 0, 0, 0, nullptr, Ramps::kP1, Pattern::kDisc},
    {Kind::kCircle, false, 2000, 0.02, 0.04, 4, 26, 0, 0, 0, 0, nullptr, Ramps::kP2, Pattern::kDisc},
    {Kind::kCircle, false, 2000, 0.02, 0.04, 8, 26, 0, 0, 0, 0, nullptr, Ramps::kP2, Pattern::kDisc},
    {Kind::kSpoke, false, 2000, 0.02, 0.02, 0, 0, 20, 0, 45, 50, nullptr, Ramps::kP3, Pattern::kDisc},
    {Kind::kSpoke, false, 1500, 0.03, 0.02, 0, 0, 20, 0, 15, 50, nullptr, Ramps::kP3, Pattern::kDisc},
    {Kind::kSpoke, false, 1700, 0.01, 0.01, 0, 0, 20, -10, 15, 50, nullptr, Ramps::kP3, Pattern::kDisc},
    {Kind::kCircle, true, 1500, 0.02, 0.02, 8, 18, 0, 0, 0, 0, "STAR.WUX", Ramps::kPS, Pattern::kKeep},
    {Kind::kCircle, true, 2000, 0.01, 0.01, 4, 18, 0, 0, 0, 0, "PEACE.WUX", Ramps::kPP, Pattern::kSquare},
};

void BuildTables(SineTables& tables) {
  for (int i = 0; i < kTableSize; ++i) {
    // Entry i is i/4 degrees: i = 360 gives 90 degrees.
    const double angle = i / 4.0 * std::numbers::pi / 180.0;  // radians
    tables.sin[i] = std::sin(angle);
    tables.cos[i] = std::cos(angle);
  }
  ChargeFloat(2 * kTableSize);
}

ShadeBobPhase::ShadeBobPhase(int number, const SineTables& tables, Bob& bob, graphics::Palette& palette)
    : number_(number), spec_(kSpecs[number - 1]), tables_(tables), bob_(bob), palette_(palette) {}

void ShadeBobPhase::SetUp() {
  WaitRetraceActive();
  // Starting from the hardware palette keeps the entries no ramp touches as they are.
  graphics::ReadPalette(palette_);  // the hardware palette is black here
  if (spec_.picture) graphics::ReadWux03(palette_, spec_.picture);
  ApplyRamps(palette_, spec_.ramps);
  WaitRetraceActive();
  graphics::WritePalette(palette_);
  if (spec_.pattern == Pattern::kDisc) SetDiscPattern(bob_);
  if (spec_.pattern == Pattern::kSquare) SetSquarePattern(bob_);
  // A key held over from the last phase must not end this one.
  while (dos::KeyWaiting()) dos::ReadKey();
}

// With a = 10 and b = 3 the four points are (x0+10, y0+3), (x0-3, y0+10), (x0-10, y0-3) and (x0+3,
// y0-10).
void ShadeBobPhase::DrawFour(int x0, int y0, int a, int b) {
  // The same point turned by 0, 90, 180 and 270 degrees about the centre.
  const int xs[4] = {x0 + a, x0 - b, x0 - a, x0 + b};
  const int ys[4] = {y0 + b, y0 + a, y0 - b, y0 - a};
  for (int i = 0; i < 4; ++i) {
    if (spec_.low)
      AddBobLow(xs[i], ys[i], bob_);
    else
      AddBob(xs[i], ys[i], bob_);
  }
}

CirclePoint ShadeBobPhase::Circle() const {
  using std::cos;
  using std::sin;
  using std::trunc;
  const double A = a_, B = b_;
  CirclePoint p{};
  int trig = 0;  // sines and cosines taken
  // Each circle phase has its own centre path; phase 7 adds a second centre row that flips the
  // sign of the cos(A) term. trig counts the sin and cos calls its formulas make, for the time
  // charge.
  switch (number_) {
    case 1:
      p.x0 = static_cast<int>(trunc(115 * cos(A))) + 153;
      p.y0 = static_cast<int>(trunc(60 * sin(B))) + 94;
      trig = 2;
      break;
    case 2:
      p.x0 = static_cast<int>(trunc(100 * cos(A))) + 154;
      p.y0 = static_cast<int>(trunc(30 * sin(B) + 45 * cos(A))) + 90;
      trig = 3;
      break;
    case 3:
      p.x0 = static_cast<int>(trunc(90 * sin(A) - 80 * cos(A))) + 148;
      p.y0 = static_cast<int>(trunc(30 * sin(B) + 45 * cos(A))) + 94;
      trig = 4;
      break;
    case 7:
      p.x0 = static_cast<int>(trunc(130 * cos(A))) + 148;
      p.y0 = static_cast<int>(trunc(63 * sin(B) + 40 * cos(A))) + 91;
      p.y0b = static_cast<int>(trunc(63 * sin(B) - 40 * cos(A))) + 91;
      trig = 5;
      break;
    default:  // 8
      p.x0 = static_cast<int>(trunc(130 * cos(A))) + 148;
      p.y0 = static_cast<int>(trunc(63 * sin(B) + 40 * cos(A))) + 91;
      trig = 3;
      break;
  }
  // Phase 1 after its first step has k = 20 (5 degrees): a = trunc(26 * 0.996) = 25 and b =
  // trunc(26 * 0.087) = 2.
  p.a = static_cast<int>(trunc(spec_.radius * tables_.cos[k_]));
  p.b = static_cast<int>(trunc(spec_.radius * tables_.sin[k_]));
  ChargeFloat(trig);
  return p;
}

void ShadeBobPhase::CircleFrame() {
  a_ += spec_.da;
  b_ += spec_.db;
  k_ = static_cast<std::uint16_t>(k_ + spec_.step);
  // step is at most 20 and k below 1440, so one subtraction wraps it: 1420 + 20 gives 0.
  if (k_ >= kTableSize) k_ = static_cast<std::uint16_t>(k_ - kTableSize);
  const CirclePoint p = Circle();
  DrawFour(p.x0, p.y0, p.a, p.b);
  if (number_ == 7) DrawFour(p.x0, p.y0b, p.a, p.b);
}

void ShadeBobPhase::SpokeFrame() {
  a_ += spec_.da;
  b_ += spec_.db;
  // p1 and p2 bend the spoke by mixing in the other phase, a twentieth per unit: phase 4, with p1
  // = 20, gives u = cos A + sin B.
  const double u = std::cos(a_) + (std::sin(b_) / 20) * spec_.p1;
  const double v = std::sin(b_) + (std::cos(a_) / 20) * spec_.p2;
  ChargeFloat(4);
  // Four bobs in a row along the spoke.
  for (int i = 0; i < 4; ++i)
    AddBob(static_cast<int>(std::trunc((spec_.p3 + 20 * i) * u)) + 150,
           static_cast<int>(std::trunc((spec_.p4 + 10 * i) * v)) + 94, bob_);
}

bool ShadeBobPhase::Frame() {
  if (spec_.kind == Kind::kCircle)
    CircleFrame();
  else
    SpokeFrame();
  // n_ counts before the test, so a phase draws exactly its frame limit unless Esc comes first.
  // Esc ends only this phase, since the next one is a new object.
  ++n_;
  if (dos::EscPressed()) esc_ = true;
  dos::Delay(3);
  return n_ != spec_.frames && !esc_;
}

void ShadeBobPhase::Run() {
  SetUp();
  while (Frame()) {
  }
}

}  // namespace glowdab

int RunGlowdab() {
  using namespace glowdab;
  // Both checks compare with the 64000 bytes a roll-out takes from the heap; either shortfall
  // prints its message and halts with code 1 before graphics opens.
  if (dos::MemAvail() < kFrameBlock) {
    dos::WriteLn("Not enough memory to run !");
    dos::Halt(1);
  }
  if (dos::MaxAvail() < kFrameBlock) {
    dos::WriteLn("Not Enough Memory to Run !");
    dos::Halt(1);
  }
  dos::SetCtrlBreakCheck(false);

  graphics::OpenGraphics();
  // Static storage keeps the two tables off the stack; they are built once for all phases.
  static SineTables tables;
  BuildTables(tables);
  graphics::BlackPalette();
  // One bob serves the whole run: its size is set here and its mask in SetUp, so a kKeep phase
  // draws with the mask of the phase before it.
  Bob bob{};
  SetBobSize(bob);
  graphics::ClearDevice();

  graphics::Palette palette{};
  for (int phase = 1; phase <= kPhaseCount; ++phase) {
    if (phase > 1) HandOver();
    dos::PlayScene<ShadeBobPhase>("ShadeBobs" + std::to_string(phase), phase, tables, bob, palette);
  }
  RollOut();
  graphics::CloseGraph();
  return 0;
}
