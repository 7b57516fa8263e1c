/*
 * Every frame a window of the work frame becomes the 16-bit word-wise sum of two copies of one
 * source picture, each read at an offset that the sine or cosine of an advancing phase moves
 * about; the window is then copied to the screen, where the band palette gives the summed bytes
 * their colour. A Config picks picture, shift, bands, windows and phases. Run prepares the source
 * and palette first, then composes frames through the fall from white, the main loop and the
 * flash; the coarse member rewrites two CRTC registers while it runs and puts them back after its
 * fade to black.
 */
#include "main/warp_scenes.h"

#include <cmath>
#include <cstring>

#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/picture.h"
#include "graphics/pixels.h"
#include "graphics/timer_fade.h"
#include "main/working_palette.h"
#include "dos/clock.h"
#include "dos/keyboard.h"
#include "dos/ports.h"

namespace warp {
namespace {

// CRT controller registers of the coarse member.
constexpr std::uint8_t kMaxScanLine = 0x09;
// Run reads both registers before the coarse values go in and writes the kept values back after
// the closing fade.
constexpr std::uint8_t kUnderline = 0x14;
constexpr std::uint8_t kCoarseMaxScanLine = 0x67;  // 8 scan lines a stored row
constexpr std::uint8_t kCoarseUnderline = 0x60;    // doubleword, count by 4

// With offsets up to 118 and 48, a copy into kWhole reads source columns up to 118 + 199 = 317 and
// rows up to 48 + 149 = 197, inside the 320 by 200 source.
constexpr Window kWhole = {200, 150, 60, 25, 1};   // screen rows 25..174
constexpr Window kEven = {200, 75, 60, 25, 2};     // rows 25, 27 .. 173
constexpr Window kOdd = {200, 75, 60, 26, 2};      // rows 26, 28 .. 174
constexpr Window kCorner = {80, 52, 4, 0, 1};      // bytes 4..83 of rows 0..51
constexpr Window kNone = {0, 0, 0, 0, 1};

// p1 and p3 steer the sine copy's x and y, p2 and p4 the cosine copy's; on the first frame p1 is
// 1.04, giving a.x = round(59 * 0.862) + 59 = 110.
constexpr Phase kP1 = {1.0, 0.04}, kP2 = {1.0, 0.05}, kP3 = {0.0, 0.06}, kP4 = {0.0, 0.07};
constexpr Phase kUnused = {0.0, 0.0};

int RoundHalfAway(double v) { return static_cast<int>(std::round(v)); }

// The index goes to port 3D4h first because the data port 3D5h reaches whichever register the
// index port last selected.
std::uint8_t ReadCrtc(std::uint8_t index) {
  dos::Out(0x3D4, index);
  return dos::In(0x3D5);
}

void WriteCrtc(std::uint8_t index, std::uint8_t value) {
  dos::Out(0x3D4, index);
  dos::Out(0x3D5, value);
}

// One 16-bit add of the compose loop: load, add from memory, store and two
// index steps, about ten clocks (a memory byte's move is about one).
constexpr std::int64_t kMemoryBytesPerWordAdd = 10;

}  // namespace

// Only this member reads its picture through the dispatcher, and only it leaves keys unread in the
// closing loop.
const Config kWarpFull = {"WarpFull", "KEP.WUX", true, 27, Bands::kSet1, kWhole, false, kNone,
                          {kP1, kP2, kP3, kP4, kUnused, kUnused, kUnused, kUnused}, false, false};
const Config kWarpAlternate = {"WarpAlternate", "KEP.WUX", false, 27, Bands::kSet1, kEven, false, kNone,
                               {kP1, kP2, kP3, kP4, kUnused, kUnused, kUnused, kUnused}, false, true};
// Even rows take p1..p4 and odd rows p5..p8, so the two fields warp apart; entries past 60 stay
// black.
const Config kWarpInterlaced = {"WarpInterlaced", "KEP.WUX", false, 27, Bands::kSet1FirstFour, kEven, true, kOdd,
                                {kP1, kP2, kP3, kP4, {1.0, 0.03}, {3.0, 0.05}, {0.0, 0.07}, {0.0, 0.045}},
                                false, true};
const Config kWarpPlasma = {"WarpPlasma", "PLASMA.WUX", false, 27, Bands::kSet2, kWhole, false, kNone,
                            {kP1, kP2, kP3, kP4, kUnused, kUnused, kUnused, kUnused}, false, true};
// Phase steps about a third of the others' move the offsets slowly over the small corner window.
const Config kWarpCoarse = {"WarpCoarse", "KEP3.WUX", false, 50, Bands::kSet3, kCorner, false, kNone,
                            {{1.0, 0.04 / 3}, {1.0, 0.05 / 3}, {0.0, 0.02}, {0.0, 0.07 / 3},
                             kUnused, kUnused, kUnused, kUnused},
                            true, true};

// round(59 sin) lies in -59..59 and round(24 sin) in -24..24, so the offsets land in 0..118 and
// 0..48; a phase of zero gives (59, 24).
Offset SineOffset(double px, double py) {
  return {RoundHalfAway(59 * std::sin(px)) + 59, RoundHalfAway(24 * std::sin(py)) + 24};
}

Offset CosineOffset(double px, double py) {
  return {RoundHalfAway(59 * std::cos(px)) + 59, RoundHalfAway(24 * std::cos(py)) + 24};
}

// Work {F0h, 01h} plus source {20h, 00h} gives low 110h, stored as 10h, and high 01h + 00h + 1 =
// 02h; with an odd count the last byte is left alone.
void AddWords(std::uint8_t* work, const std::uint8_t* source, int bytes) {
  for (int k = 0; k + 1 < bytes; k += 2) {
    const unsigned low = work[k] + source[k];                   // 0..510
    const unsigned high = work[k + 1] + source[k + 1] + (low >> 8);  // carry from the even byte
    work[k] = static_cast<std::uint8_t>(low);
    work[k + 1] = static_cast<std::uint8_t>(high);  // its own carry is lost
  }
}

// All rows of the a copy go in before any row of b is added, so each add finds a's bytes under it;
// a 200-pixel row is copied as 50 doublewords.
void ComposeField(const graphics::FrameBuffer& source, graphics::FrameBuffer& work, const Window& window, Offset a,
                  Offset b) {
  const auto dwords = static_cast<std::uint16_t>(window.width / 4);
  for (int r = 0; r < window.rows; ++r) {
    const int work_row = window.y0 + window.step * r;
    graphics::Copy32(source.pixels + (a.y + window.step * r) * graphics::kScreenWidth + a.x,
                     work.pixels + work_row * graphics::kScreenWidth + window.x0, dwords);
  }
  for (int r = 0; r < window.rows; ++r) {
    const int work_row = window.y0 + window.step * r;
    AddWords(work.pixels + work_row * graphics::kScreenWidth + window.x0,
             source.pixels + (b.y + window.step * r) * graphics::kScreenWidth + b.x, window.width);
  }
  dos::Charge(dos::Work::kMemoryByte, kMemoryBytesPerWordAdd * (window.width / 2) * window.rows);
}

// For a stepped window only its own rows reach the screen, so the other field's rows stay as last
// shown.
void ShowWindow(const graphics::FrameBuffer& work, const Window& window) {
  const auto dwords = static_cast<std::uint16_t>(window.width / 4);
  graphics::FrameBuffer& screen = graphics::Screen();
  for (int r = 0; r < window.rows; ++r) {
    const int offset = (window.y0 + window.step * r) * graphics::kScreenWidth + window.x0;
    graphics::Copy32(work.pixels + offset, screen.pixels + offset, dwords);
  }
}

// Entries no ramp reaches stay black; in kSet1 entry 15 is the peak (45, 12, 34) and entry 30 is
// black again.
void MakeBands(graphics::Palette& p, Bands bands) {
  using graphics::PaletteRamp;
  graphics::ClearPalette(p);
  switch (bands) {
    case Bands::kSet1:
    case Bands::kSet1FirstFour:
      PaletteRamp(p, 1, 15, 0, 0, 0, 45, 12, 34);
      PaletteRamp(p, 16, 30, 45, 12, 34, 0, 0, 0);
      PaletteRamp(p, 31, 45, 0, 0, 0, 63, 12, 29);
      PaletteRamp(p, 46, 60, 63, 12, 29, 0, 0, 0);
      if (bands == Bands::kSet1FirstFour) break;
      PaletteRamp(p, 61, 75, 0, 0, 0, 12, 56, 39);
      PaletteRamp(p, 76, 90, 12, 56, 39, 0, 0, 0);
      break;
    case Bands::kSet2:
      PaletteRamp(p, 1, 30, 0, 0, 0, 45, 12, 34);
      PaletteRamp(p, 31, 60, 45, 12, 34, 0, 0, 0);
      PaletteRamp(p, 61, 90, 0, 0, 0, 63, 12, 29);
      PaletteRamp(p, 91, 120, 63, 12, 29, 0, 0, 0);
      PaletteRamp(p, 121, 150, 0, 0, 0, 12, 56, 39);
      PaletteRamp(p, 151, 180, 12, 56, 39, 0, 0, 0);
      PaletteRamp(p, 181, 215, 0, 0, 0, 63, 60, 0);
      PaletteRamp(p, 216, 250, 63, 60, 0, 0, 0, 0);
      break;
    case Bands::kSet3:
      PaletteRamp(p, 1, 90, 0, 0, 0, 0, 0, 63);
      PaletteRamp(p, 91, 180, 0, 0, 63, 63, 63, 0);
      PaletteRamp(p, 180, 220, 63, 63, 0, 30, 30, 0);  // overwrites entry 180
      break;
  }
}

// Keeps only a reference, so the Config must outlive the scene.
WarpScene::WarpScene(const Config& config) : config_(config) {}

// The picture's own palette is read into the working palette and then replaced by the bands, so
// only its pixel values matter.
void WarpScene::PrepareSource() {
  graphics::Palette& palette = kambrel::WorkingPalette();
  if (config_.any_variant)
    graphics::ReadPicture(palette, config_.picture);
  else
    graphics::ReadWux03(palette, config_.picture);
  // The uint8_t cast wraps the shift: pixel 240 plus 27 becomes 11.
  for (std::uint16_t y = 0; y < graphics::kScreenHeight; ++y)
    for (std::uint16_t x = 0; x < graphics::kScreenWidth; ++x)
      graphics::PutPixel(x, y, static_cast<std::uint8_t>(graphics::GetPixel(x, y) + config_.shift));
  graphics::Copy32(graphics::Screen().pixels, source_->pixels, graphics::kFrameBytes / 4);
  // The coarse member keeps the shifted picture: its left edge stays on view.
  if (!config_.coarse) graphics::ClearDevice();
  MakeBands(palette, config_.bands);
  for (int i = 0; i < 8; ++i) phase_[i] = config_.phase[i].start;
  // A kept Esc from an earlier Run would otherwise end the main loop after one frame.
  last_key_ = 0;
}

void WarpScene::Frame(bool poll) {
  const int phases = config_.interlaced ? 8 : 4;
  for (int i = 0; i < phases; ++i) phase_[i] += config_.phase[i].increment;
  const Offset a = SineOffset(phase_[0], phase_[2]);
  const Offset b = CosineOffset(phase_[1], phase_[3]);
  dos::Charge(dos::Work::kFloatOp, 4);
  ComposeField(*source_, *work_, config_.first, a, b);
  // The coarse member waits for the retrace after composing, so the copy to the screen starts just
  // after it.
  if (config_.coarse) graphics::WaitRetrace();
  ShowWindow(*work_, config_.first);
  if (config_.interlaced) {
    const Offset c = SineOffset(phase_[4], phase_[6]);
    const Offset d = CosineOffset(phase_[5], phase_[7]);
    dos::Charge(dos::Work::kFloatOp, 4);
    ComposeField(*source_, *work_, config_.second, c, d);
    ShowWindow(*work_, config_.second);
  }
  // At most one key is read a frame; any key replaces the last, and only Esc ends the main loop.
  if (poll && dos::KeyWaiting()) last_key_ = dos::ReadKey();
}

void WarpScene::Run() {
  PrepareSource();
  if (config_.coarse) {
    kept_max_scan_line_ = ReadCrtc(kMaxScanLine);
    kept_underline_ = ReadCrtc(kUnderline);
    WriteCrtc(kMaxScanLine, kCoarseMaxScanLine);
    WriteCrtc(kUnderline, kCoarseUnderline);
  }
  loop_frames_ = {};
  graphics::FallFromWhite(kambrel::WorkingPalette());
  while (!graphics::FadeDone()) {
    Frame(true);
    ++loop_frames_.opening;
  }
  graphics::StopTimerFade();
  do {  // an Esc read in the opening ends it after one frame
    Frame(true);
    ++loop_frames_.main;
  } while (last_key_ != dos::kEsc);
  graphics::FlashToWhite();
  while (!graphics::FadeDone()) {
    // Whether keys are read in the flash depends on the member; unread ones stay waiting.
    Frame(config_.poll_in_closing_loop);
    ++loop_frames_.closing;
  }
  graphics::StopTimerFade();
  if (config_.coarse) {
    graphics::FadeOut(kambrel::WorkingPalette(), 1, 10);
    WriteCrtc(kMaxScanLine, kept_max_scan_line_);
    WriteCrtc(kUnderline, kept_underline_);
  }
}

}  // namespace warp
