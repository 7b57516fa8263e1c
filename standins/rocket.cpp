// ROCKET.EXE: countdown, ignition and launch of a rocket over a star field.
// The sky (stars, horizon glow, ground) is drawn into a frame from the heap
// and copied to the screen after the retrace; the tower, smoke, flame and
// rocket are drawn over it with the BGI primitives, all within the frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "graphics/text.h"
#include "dos/heap.h"
#include "dos/keyboard.h"
#include "dos/program.h"
#include "dos/random.h"
#include "standins/standins.h"

namespace standins {

using graphics::FrameBuffer;
using graphics::Palette;
using graphics::Point;

namespace {

constexpr double kFrameHz = 70.086;           // frames a second
constexpr int kFrames = 875;                  // 12.5 s
constexpr int kIgnitionFrame = 245;           // 3.5 s: after "3 2 1"
constexpr int kLiftoffFrame = 315;            // 4.5 s
constexpr int kFadeFrames = 50;               // in and out, 0.7 s each
constexpr int kGroundY = 182;                 // screen row of the ground while the camera rests
constexpr int kRocketRestY = 120;             // screen row the camera keeps the rocket's base on
constexpr double kAcceleration = 46;          // pixels/s^2
constexpr int kCameraStopFrame = 700;         // 10 s: the camera lets the rocket go
constexpr int kRocketX = 160;                 // centre column

// Palette entries.
constexpr std::uint8_t kStarFirst = 1;        // 1..16, dim to bright
constexpr std::uint8_t kGlowFirst = 20;       // 20..51, night blue up to dawn purple at the horizon
constexpr std::uint8_t kGround = 60, kGroundEdge = 61, kPad = 62;
constexpr std::uint8_t kSmokeFirst = 64;      // 64..95, light to dark
constexpr std::uint8_t kFlameFirst = 96;      // 96..111, white-hot to dark red
constexpr std::uint8_t kHull = 112, kHullShade = 113, kRed = 114, kWindow = 115, kMetal = 116, kTower = 117,
                       kText = 118;

Palette ScenePalette() {
  Palette p{};
  auto set = [&p](int i, int r, int g, int b) {
    p[3 * i] = static_cast<std::uint8_t>(r);
    p[3 * i + 1] = static_cast<std::uint8_t>(g);
    p[3 * i + 2] = static_cast<std::uint8_t>(b);
  };
  for (int i = 0; i < 16; ++i) set(kStarFirst + i, 12 + 3 * i, 12 + 3 * i, 18 + 3 * i);
  for (int i = 0; i < 32; ++i) set(kGlowFirst + i, i * 14 / 31, i * 6 / 31, 6 + i * 20 / 31);
  set(kGround, 5, 5, 7);
  set(kGroundEdge, 16, 14, 18);
  set(kPad, 26, 26, 30);
  for (int i = 0; i < 32; ++i) set(kSmokeFirst + i, 52 - i * 38 / 31, 52 - i * 38 / 31, 54 - i * 38 / 31);
  // Flame: white, yellow, orange, red, ember.
  const int flame[16][3] = {{63, 63, 58}, {63, 62, 44}, {63, 58, 28}, {63, 52, 14}, {63, 46, 6}, {63, 38, 2},
                            {63, 30, 0},  {60, 24, 0},  {56, 18, 0},  {50, 12, 0}, {44, 8, 0},  {38, 5, 0},
                            {32, 3, 0},   {26, 2, 0},   {20, 1, 0},   {14, 0, 0}};
  for (int i = 0; i < 16; ++i) set(kFlameFirst + i, flame[i][0], flame[i][1], flame[i][2]);
  set(kHull, 56, 56, 60);
  set(kHullShade, 34, 34, 42);
  set(kRed, 54, 10, 8);
  set(kWindow, 14, 34, 60);
  set(kMetal, 22, 22, 26);
  set(kTower, 40, 18, 8);
  set(kText, 63, 63, 63);
  return p;
}

struct Star {
  std::int16_t x;        // 0..319
  double y;              // 0..200, wraps
  std::uint8_t layer;    // 0 far .. 2 near
};

struct Puff {
  double x, h;           // centre: screen column, height above the ground (pixels)
  double vx, vh;         // pixels/s
  double r;              // radius
  int age = -1;          // frames; -1: unused
};

// Takes its frame and scatters the stars when constructed: it is announced
// once built.
class RocketLaunch {
 public:
  static constexpr bool kAnnouncedOnceBuilt = true;

  RocketLaunch() : sky_(), base_(ScenePalette()) {
    for (Star& s : stars_) {
      s.x = static_cast<std::int16_t>(dos::Random(320));
      s.y = dos::Random(200);
      s.layer = static_cast<std::uint8_t>(dos::Random(3));
    }
  }

  void Run() {
    graphics::SelectTallFont();
    for (int frame = 0; frame < kFrames && !EscAmongWaitingKeys(); ++frame) {
      const double t = frame / kFrameHz;
      const double h = RocketHeight(frame);
      const double rise = CameraStep(frame);
      cam_ += rise;
      MoveStars(rise);
      DrawSky(cam_);
      graphics::WaitRetrace();
      SetFade(frame);
      graphics::Copy32(sky_->pixels, graphics::Screen().pixels, graphics::kFrameBytes / 4);
      const int base = kGroundY + static_cast<int>(cam_ - h);  // screen row of the rocket's base
      if (frame >= kIgnitionFrame) DrawFlame(frame, kRocketX, base, t);
      DrawGroundAndTower(cam_);
      UpdateSmoke(frame, h, cam_);
      DrawRocket(base);
      DrawCaption(frame);
    }
  }

 private:
  // Reads every waiting key, up to an Esc.
  static bool EscAmongWaitingKeys() {
    while (dos::KeyWaiting())
      if (dos::ReadKey() == dos::kEsc) return true;
    return false;
  }

  // Height of the rocket's base above the ground, pixels.
  static double RocketHeight(int frame) {
    if (frame < kLiftoffFrame) return 0;
    const double s = (frame - kLiftoffFrame) / kFrameHz;
    return 0.5 * kAcceleration * s * s;
  }

  // How far the view rises this frame: it keeps the rocket's base on one
  // row, then lets it go and slows to a stop.
  double CameraStep(int frame) {
    const double lag = RocketHeight(frame) - (kGroundY - kRocketRestY) - cam_;
    if (frame < kCameraStopFrame) {
      const double step = std::max(0.0, lag);
      cam_speed_ = step;
      return step;
    }
    cam_speed_ *= 0.975;
    return cam_speed_;
  }

  void MoveStars(double rise) {
    constexpr double kParallax[3] = {0.05, 0.15, 0.4};
    for (Star& s : stars_) {
      s.y += rise * kParallax[s.layer];
      while (s.y >= 200) s.y -= 200;
    }
    streak_ = rise;
  }

  void DrawSky(double cam) {
    FrameBuffer& f = *sky_;
    // Glow over the horizon, then black; the ground below.
    for (int y = 0; y < graphics::kScreenHeight; ++y) {
      const int above = kGroundY + static_cast<int>(cam) - y;  // pixels above the ground
      std::uint8_t c = 0;
      if (above < 0) c = above == -1 ? kGroundEdge : kGround;
      else if (above < 96) c = static_cast<std::uint8_t>(kGlowFirst + 31 - above / 3);
      graphics::Fill32(f.pixels + y * graphics::kScreenWidth, graphics::kScreenWidth / 4, c * 0x01010101u);
    }
    graphics::SetTargetFrame(f);
    constexpr int kBright[3] = {4, 9, 15};
    for (const Star& s : stars_) {
      const int y = static_cast<int>(s.y);
      if (y > kGroundY + static_cast<int>(cam) - 20) continue;  // hidden in the glow
      const int length = 1 + static_cast<int>(streak_ * (s.layer + 1) * 0.6);  // motion streak
      for (int i = 0; i < std::min(length, 12); ++i) {
        const int yy = y - i;
        if (yy < 0) break;
        const int shade = std::max(0, kBright[s.layer] - i * 2);
        graphics::PutPixel(static_cast<std::uint16_t>(s.x), static_cast<std::uint16_t>(yy),
                           static_cast<std::uint8_t>(kStarFirst + shade));
      }
    }
    graphics::TargetScreen();
  }

  void SetFade(int frame) {
    const int in = std::min(frame, kFadeFrames), out = std::min(kFrames - 1 - frame, kFadeFrames);
    const int level = std::min(in, out);  // 0..kFadeFrames
    if (level == kFadeFrames && faded_in_) return;
    faded_in_ = level == kFadeFrames;
    Palette p = base_;
    for (std::uint8_t& c : p) c = static_cast<std::uint8_t>(c * level / kFadeFrames);
    graphics::WritePalette(p);
  }

  // The ground again over the flame's lower end, the pad and the tower.
  void DrawGroundAndTower(double cam) {
    const int ground = kGroundY + static_cast<int>(cam);
    if (ground - 90 > graphics::kScreenHeight) return;
    if (ground + 1 < graphics::kScreenHeight) {
      graphics::SetColor(kGround);
      graphics::SetFillStyle(1, kGround);
      const Point trench[4] = {{kRocketX - 30, ground + 2}, {kRocketX + 30, ground + 2},
                               {kRocketX + 30, graphics::kScreenHeight - 1}, {kRocketX - 30, graphics::kScreenHeight - 1}};
      graphics::FillPoly(4, trench);
    }
    graphics::SetColor(kPad);
    graphics::SetFillStyle(1, kPad);
    const Point pad[4] = {{120, ground - 4}, {200, ground - 4}, {208, ground}, {112, ground}};
    graphics::FillPoly(4, pad);
    // A lattice tower left of the rocket, with its arm.
    graphics::SetColor(kTower);
    const int top = ground - 86;
    graphics::Line(128, ground - 4, 128, top);
    graphics::Line(140, ground - 4, 140, top);
    for (int y = ground - 4; y > top + 8; y -= 10) {
      graphics::Line(128, y, 140, y - 10);
      graphics::Line(140, y, 128, y - 10);
      graphics::Line(128, y, 140, y);
    }
    graphics::Line(128, top, 140, top);
    graphics::Line(140, top + 18, 150, top + 18);
  }

  void UpdateSmoke(int frame, double h, double cam) {
    // New puffs from the pad while the engine burns near the ground.
    if (frame >= kIgnitionFrame && h < 60) {
      const int spawn = frame < kLiftoffFrame ? 1 : 2;
      for (int n = 0; n < spawn; ++n) {
        Puff& p = puffs_[next_puff_++ % kPuffs];
        const double side = dos::Random(2) ? 1.0 : -1.0;
        p.x = 160 + side * dos::Random(6);
        p.h = 2;
        p.vx = side * (18 + dos::Random(40));
        p.vh = 4.0 + dos::Random(10);
        p.r = 3.0 + dos::Random(3);
        p.age = 0;
      }
    }
    for (Puff& p : puffs_) {
      if (p.age < 0) continue;
      if (++p.age > 260) {
        p.age = -1;
        continue;
      }
      p.x += p.vx / kFrameHz;
      p.h += p.vh / kFrameHz;
      p.vx *= 0.985;
      p.r += 0.22;
      const int y = kGroundY + static_cast<int>(cam - p.h);
      if (y - p.r > graphics::kScreenHeight) continue;
      const std::uint8_t c = static_cast<std::uint8_t>(kSmokeFirst + std::min(31, p.age / 6));
      graphics::SetColor(c);
      graphics::SetFillStyle(1, c);
      graphics::FillEllipse(static_cast<int>(p.x), y, static_cast<int>(p.r), static_cast<int>(p.r * 0.75));
    }
  }

  void DrawRocket(int base) {
    if (base < -80) return;
    constexpr int kX = kRocketX, kHalf = 8, kBody = 52;
    const int top = base - kBody;
    graphics::SetColor(kHull);
    graphics::SetFillStyle(1, kHull);
    const Point hull[4] = {{kX - kHalf, base}, {kX + kHalf, base}, {kX + kHalf, top}, {kX - kHalf, top}};
    graphics::FillPoly(4, hull);
    graphics::SetColor(kHullShade);
    graphics::SetFillStyle(1, kHullShade);
    const Point shade[4] = {{kX + 3, base}, {kX + kHalf, base}, {kX + kHalf, top}, {kX + 3, top}};
    graphics::FillPoly(4, shade);
    graphics::SetColor(kRed);
    graphics::SetFillStyle(1, kRed);
    const Point nose[3] = {{kX - kHalf, top}, {kX + kHalf, top}, {kX, top - 22}};
    graphics::FillPoly(3, nose);
    const Point left_fin[3] = {{kX - kHalf, base - 16}, {kX - kHalf, base}, {kX - kHalf - 9, base + 4}};
    const Point right_fin[3] = {{kX + kHalf, base - 16}, {kX + kHalf, base}, {kX + kHalf + 9, base + 4}};
    graphics::FillPoly(3, left_fin);
    graphics::FillPoly(3, right_fin);
    graphics::Line(kX - kHalf, top + 10, kX + kHalf, top + 10);  // a painted band
    graphics::SetColor(kMetal);
    graphics::SetFillStyle(1, kWindow);
    graphics::FillEllipse(kX, top + 20, 4, 4);
    graphics::SetFillStyle(1, kMetal);
    const Point nozzle[4] = {{kX - 5, base}, {kX + 5, base}, {kX + 7, base + 5}, {kX - 7, base + 5}};
    graphics::FillPoly(4, nozzle);
  }

  void DrawFlame(int frame, int x, int base, double t) {
    // Grows from a flicker at ignition to a full plume at liftoff.
    const double grow = std::min(1.0, (frame - kIgnitionFrame) / static_cast<double>(kLiftoffFrame - kIgnitionFrame));
    const double length = (10 + 34 * grow) * (0.9 + 0.1 * std::sin(t * 47)) + dos::Random(5);
    const int layers[4][2] = {{100, 13}, {70, 9}, {45, 5}, {25, 0}};  // % of length, colour step (and one more at random)
    for (const auto& layer : layers) {
      const int ry = static_cast<int>(length * layer[0] / 100);
      const int rx = std::max(2, ry / 4 + 2);
      const std::uint8_t c = static_cast<std::uint8_t>(kFlameFirst + layer[1] + static_cast<int>(dos::Random(2)));
      graphics::SetColor(c);
      graphics::SetFillStyle(1, c);
      graphics::FillEllipse(x, base + 5 + ry / 2, rx, ry / 2 + 1);
    }
  }

  void DrawCaption(int frame) {
    constexpr int kSecond = 70;
    const char* text = nullptr;
    if (frame >= 35 && frame < kIgnitionFrame) {
      static const char* const kCount[3] = {"3", "2", "1"};
      const int i = (frame - 35) / kSecond;
      if (i < 3) text = kCount[i];
    } else if (frame >= kLiftoffFrame && frame < kLiftoffFrame + 2 * kSecond) {
      text = "LIFTOFF";
    }
    if (!text) return;
    const std::string s = text;
    graphics::WriteAt(static_cast<std::uint8_t>(20 - s.size() / 2), 1, kText, s);
  }

  static constexpr int kStars = 180, kPuffs = 72;
  dos::HeapBlock<FrameBuffer> sky_;
  Palette base_;
  Star stars_[kStars];
  Puff puffs_[kPuffs];
  int next_puff_ = 0;
  double streak_ = 0;
  double cam_ = 0;        // how far the view has risen, pixels
  double cam_speed_ = 0;  // pixels a frame
  bool faded_in_ = false;
};

}  // namespace

int RunRocket() {
  graphics::OpenGraphics();
  graphics::BlackPalette();
  dos::PlayScene<RocketLaunch>("RocketLaunch");
  graphics::CloseGraph();
  return 0;
}

}  // namespace standins
