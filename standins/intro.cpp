// INTRO.EXE: the group's name, NIGHTLOOM, drops in letter by letter over
// swinging copper bars, shines, says "presents" and fades away. The letters
// are the ROM font's glyphs, read back from the screen once and drawn four
// times their size; everything is drawn into a heap frame and copied to the
// screen after the retrace.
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
#include "standins/standins.h"

namespace standins {

using graphics::FrameBuffer;
using graphics::Palette;

namespace {

constexpr double kFrameHz = 70.086;  // frames a second
constexpr int kFrames = 875;         // 12.5 s
constexpr int kFadeFrames = 50;      // 0.7 s in and out
constexpr char kGroup[] = "NIGHTLOOM";
constexpr char kPresents[] = "presents";
constexpr int kLetters = sizeof kGroup - 1;
constexpr int kPresentsLetters = sizeof kPresents - 1;
constexpr int kScale = 4;                               // screen pixels per glyph pixel
constexpr int kLetterW = 8 * kScale, kLetterH = 16 * kScale;
constexpr int kNameX = (graphics::kScreenWidth - kLetters * kLetterW) / 2;  // 16
constexpr int kNameY = 44;                              // resting top row of the letters
constexpr int kDropStart = 40, kDropEvery = 18;         // frames: first drop, gap between letters
constexpr int kPresentsFrame = 330;                     // "presents" fades in from here
constexpr int kPresentsY = 128;

// Palette entries.
constexpr std::uint8_t kShadow = 1;
constexpr std::uint8_t kBarFirst = 16;   // 3 bars x 16 shades: 16..63
constexpr std::uint8_t kGold = 64;       // 64..79: the letters, top to bottom
constexpr std::uint8_t kShine = 80;      // 80..95: the same, lit
constexpr std::uint8_t kPresentsInk = 96;

Palette ScenePalette() {
  Palette p{};
  auto set = [&p](int i, int r, int g, int b) {
    p[3 * i] = static_cast<std::uint8_t>(std::min(63, r));
    p[3 * i + 1] = static_cast<std::uint8_t>(std::min(63, g));
    p[3 * i + 2] = static_cast<std::uint8_t>(std::min(63, b));
  };
  set(kShadow, 2, 2, 6);
  const int bar_rgb[3][3] = {{63, 20, 30}, {20, 50, 63}, {40, 63, 24}};  // rose, ice, lime at full light
  for (int b = 0; b < 3; ++b)
    for (int i = 0; i < 16; ++i)
      set(kBarFirst + 16 * b + i, bar_rgb[b][0] * (i + 1) / 16, bar_rgb[b][1] * (i + 1) / 16,
          bar_rgb[b][2] * (i + 1) / 16);
  for (int i = 0; i < 16; ++i) {
    set(kGold + i, 63 - i, 56 - 2 * i, 30 - 2 * i);    // pale gold to amber
    set(kShine + i, 63, 63 - i, 56 - 2 * i);           // near white
  }
  set(kPresentsInk, 0, 0, 0);  // faded in by the scene
  return p;
}

// Takes its frame and reads the glyphs unseen when constructed: it is
// announced once built.
class GroupIntro {
 public:
  static constexpr bool kAnnouncedOnceBuilt = true;

  GroupIntro() : frame_(), base_(ScenePalette()) {
    ReadGlyphs();
    for (int i = 0; i < kLetters; ++i) {
      letter_y_[i] = -kLetterH - 8;
      letter_v_[i] = 0;
    }
  }

  void Run() {
    for (int frame = 0; frame < kFrames && !EscAmongWaitingKeys(); ++frame) {
      Bars(frame);
      DropLetters(frame);
      DrawName(frame);
      DrawPresents();
      graphics::WaitRetrace();
      SetPalette(frame);
      graphics::Copy32(frame_->pixels, graphics::Screen().pixels, graphics::kFrameBytes / 4);
    }
  }

 private:
  // Reads every waiting key, up to an Esc.
  static bool EscAmongWaitingKeys() {
    while (dos::KeyWaiting())
      if (dos::ReadKey() == dos::kEsc) return true;
    return false;
  }

  // The BIOS draws the strings onto the still black screen; their pixels
  // become the letter bitmaps, the name's made bold.
  void ReadGlyphs() {
    graphics::SelectTallFont();
    graphics::WriteAt(0, 0, 1, kGroup);
    graphics::WriteAt(0, 1, 1, kPresents);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8 * kLetters; ++x) {
        // Doubled to the right: the ROM strokes are one pixel thin.
        const bool ink = graphics::GetPixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y)) != 0;
        name_[y][x] = name_[y][x] || ink;
        if (ink && x % 8 != 7) name_[y][x + 1] = true;
        if (x < 8 * kPresentsLetters)
          presents_[y][x] = graphics::GetPixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(16 + y)) != 0;
      }
    graphics::ClearDevice();
  }

  // Three bars swing through each other on sines; black between them.
  void Bars(int frame) {
    FrameBuffer& f = *frame_;
    graphics::Fill32(f.pixels, graphics::kFrameBytes / 4, 0);
    const double t = frame / kFrameHz;
    for (int b = 0; b < 3; ++b) {
      const int centre = 100 + static_cast<int>(78 * std::sin(t * 1.7 + b * 2.1));
      for (int d = -15; d <= 15; ++d) {
        const int y = centre + d;
        if (y < 0 || y >= graphics::kScreenHeight) continue;
        const auto c = static_cast<std::uint32_t>(kBarFirst + 16 * b + 15 - std::abs(d));
        graphics::Fill32(f.pixels + y * graphics::kScreenWidth, graphics::kScreenWidth / 4, c * 0x01010101u);
      }
    }
  }

  // Each letter falls from above and bounces to rest on its row.
  void DropLetters(int frame) {
    constexpr double kGravity = 1400;  // pixels/s^2
    constexpr double kDt = 1 / kFrameHz;
    for (int i = 0; i < kLetters; ++i) {
      if (frame < kDropStart + i * kDropEvery) continue;
      double& y = letter_y_[i];
      double& v = letter_v_[i];
      v += kGravity * kDt;
      y += v * kDt;
      if (y > kNameY) {
        y = kNameY;
        v = std::abs(v) < 60 ? 0 : -0.45 * v;
      }
    }
  }

  void Block(int x, int y, std::uint8_t colour) {
    if (y < 0 || y + kScale > graphics::kScreenHeight) return;
    for (int r = 0; r < kScale; ++r)
      graphics::Fill32(frame_->pixels + (y + r) * graphics::kScreenWidth + x, kScale / 4, colour * 0x01010101u);
  }

  void DrawName(int frame) {
    // A diagonal band of light sweeps across the letters once they are down.
    const int sweep = (frame - 260) * 3 % 700 - 100;
    for (int i = 0; i < kLetters; ++i) {
      const int top = static_cast<int>(letter_y_[i]);
      if (top <= -kLetterH) continue;
      const int left = kNameX + i * kLetterW;
      for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
          if (!name_[gy][i * 8 + gx]) continue;
          const int x = left + gx * kScale, y = top + gy * kScale;
          Block(x + kScale, y + kScale, kShadow);
        }
      for (int gy = 0; gy < 16; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
          if (!name_[gy][i * 8 + gx]) continue;
          const int x = left + gx * kScale, y = top + gy * kScale;
          const bool lit = frame >= 260 && std::abs(x + y / 2 - sweep) < 14;
          Block(x, y, static_cast<std::uint8_t>((lit ? kShine : kGold) + gy));
        }
    }
  }

  void DrawPresents() {
    constexpr int kWidth = 8 * kPresentsLetters * 2;  // twice the glyph size
    constexpr int kLeft = (graphics::kScreenWidth - kWidth) / 2;
    graphics::SetTargetFrame(*frame_);
    for (int gy = 0; gy < 16; ++gy)
      for (int gx = 0; gx < kWidth / 2; ++gx) {
        if (!presents_[gy][gx]) continue;
        for (int k = 0; k < 4; ++k)
          graphics::PutPixel(static_cast<std::uint16_t>(kLeft + 2 * gx + k % 2),
                             static_cast<std::uint16_t>(kPresentsY + 2 * gy + k / 2), kPresentsInk);
      }
    graphics::TargetScreen();
  }

  void SetPalette(int frame) {
    const int in = std::min(frame, kFadeFrames), out = std::min(kFrames - 1 - frame, kFadeFrames);
    const int level = std::min(in, out);  // 0..kFadeFrames
    Palette p = base_;
    // "presents" comes up from black to a soft violet over a second.
    const int ink = std::clamp((frame - kPresentsFrame) * 63 / 70, 0, 63);
    p[3 * kPresentsInk] = static_cast<std::uint8_t>(ink * 50 / 63);
    p[3 * kPresentsInk + 1] = static_cast<std::uint8_t>(ink * 44 / 63);
    p[3 * kPresentsInk + 2] = static_cast<std::uint8_t>(ink);
    for (std::uint8_t& c : p) c = static_cast<std::uint8_t>(c * level / kFadeFrames);
    graphics::WritePalette(p);
  }

  dos::HeapBlock<FrameBuffer> frame_;
  Palette base_;
  bool name_[16][8 * kLetters] = {};
  bool presents_[16][8 * kPresentsLetters] = {};
  double letter_y_[kLetters];
  double letter_v_[kLetters];
};

}  // namespace

int RunIntro() {
  graphics::OpenGraphics();
  graphics::BlackPalette();
  dos::PlayScene<GroupIntro>("GroupIntro");
  graphics::CloseGraph();
  return 0;
}

}  // namespace standins
