/*
 * Plays the boot scene. Static fills video memory with random greys under a black palette, reveals
 * them, then runs many noise steps that each sound a random tone and nudge the CRTC line pitch so
 * the stored rows shear. Text then types a scripted start-up screen with speaker clicks and fixed
 * delays. The scene's state is only the pitch swing s, passed through NoiseStep by reference.
 */
#include "main/boot_screen.h"

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "dos/clock.h"
#include "dos/console.h"
#include "dos/ports.h"
#include "dos/random.h"
#include "dos/speaker.h"

namespace boot {
namespace {

constexpr std::uint16_t kCrtcIndex = 0x3D4;
constexpr std::uint16_t kCrtcData = 0x3D5;
constexpr std::uint8_t kOffsetRegister = 0x13;  // line pitch: a row is 8*P bytes on
constexpr std::uint32_t kFirstNoiseOffset = 320;  // row 0 stays black
constexpr std::uint32_t kVideoBytes = 65536;
constexpr std::uint32_t kGreys = 32;         // colours 0..31
constexpr std::uint32_t kCrackleHz = 100;    // tones 0..99 Hz; below 19 none sounds
// The steps carry no timing of their own; paced so the static shows for a few
// seconds (about 30 us a step with the profile's port and tone costs).
constexpr std::int64_t kNoiseStepPaceNs = 21000;

constexpr std::uint32_t kClickHz = 50;
constexpr std::uint32_t kClickMs = 20;

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kBlinkingLightGrey = 135;  // 7 + 128
constexpr std::uint8_t kLightGrey = 7;

constexpr const char* kMemorySizes[] = {"0256K", "0513K", "1024K", "1025K", "2048K",
                                        "8192K", "8193K", "9999K", "-234K", "????K"};
constexpr int kSizeWidth = 5;  // characters of each size

void Click() {
  dos::Tone(kClickHz);
  dos::Delay(kClickMs);
  dos::ToneOff();
}

}  // namespace

void FillStatic() {
  // Each byte gets one of the 32 colours Static turns into greys.
  for (std::uint32_t offset = kFirstNoiseOffset; offset < kVideoBytes; ++offset)
    dos::VideoWrite(static_cast<std::uint16_t>(offset), static_cast<std::uint8_t>(dos::Random(kGreys)));
}

// s flips sign every step, so the pitch rocks: from s = 1 with no widening it goes P, P+1, P, P+1.
// A widening adds 1 after the flip, for example -1 to 0, so the swing drifts. The s < kStepLimit
// test keeps s at 20 at most, and flipping 20 gives -20 at the least.
void NoiseStep(std::int8_t& s) {
  dos::Tone(dos::Random(kCrackleHz));
  // The pitch is read back each step, so the change builds on whatever the last step left.
  dos::Out(kCrtcIndex, kOffsetRegister);
  const std::uint8_t pitch = dos::In(kCrtcData);
  dos::Out(kCrtcData, static_cast<std::uint8_t>(pitch + s));  // wraps mod 256
  s = static_cast<std::int8_t>(-s);
  if (dos::RandomReal() > 0.5 && s < kStepLimit) s = static_cast<std::int8_t>(s + 1);
  dos::ToneOff();
  dos::Charge(kNoiseStepPaceNs);
}

void BootScene::Run() {
  Static();
  Text();
}

void BootScene::Static() {
  graphics::OpenGraphics();
  // Black first, so the static is drawn unseen and appears all at once when the greys are set.
  graphics::BlackPalette();
  dos::Randomize();  // a different picture each run
  FillStatic();
  for (std::uint32_t i = 0; i < kGreys; ++i) {
    const auto level = static_cast<std::uint8_t>(2 * i);  // 0..62
    graphics::SetColour(static_cast<std::uint8_t>(i), level, level, level);
  }
  std::int8_t s = 1;
  for (int step = 0; step < kNoiseSteps; ++step) NoiseStep(s);
  graphics::CloseGraph();  // the mode set puts the line pitch back
}

void BootScene::Text() {
  dos::TextBackground(kBlack);
  dos::TextColor(kBlinkingLightGrey);
  dos::ClrScr();
  dos::Delay(1000);
  dos::WriteLn("ZANT Chips and Technologies (C)1994-95. HiperVGA BIOS qrva-0123-h2so4");
  dos::TextColor(kLightGrey);
  dos::WriteLn("Hyper extra colors video card. Video RAM size : 23K + 7.1B Cache");
  dos::WriteLn("                               Max resoultion : 35.9x13.4 pixel");
  dos::WriteLn("                               Max colors     : Black with BlackGround");
  dos::WriteLn();
  dos::Delay(7000);
  dos::WriteLn("Press <ESC> to terminate memory test . . . ");
  dos::Delay(2000);
  dos::Write("Testing RAM size : ");
  MemoryCount();
  dos::WriteLn();
  dos::WriteLn("Your memory size is about 1024K . . . ");
  dos::Delay(2000);
  dos::WriteLn();
  dos::WriteLn();
  dos::WriteLn("Starting MS-DOS . . .");
  dos::Delay(3000);
  dos::WriteLn();
  dos::WriteLn("Oarghhhh! No starting MS-DOS !");
  dos::Delay(1000);
  dos::WriteLn();
  dos::WriteLn("Starting KAMBREL DEMO V0.99 . . . ! ! !");
  dos::Delay(3000);
  dos::WriteLn();
  dos::Write("Uploading humour modules ");
  Dots(43, 50);
  dos::WriteLn();
  dos::Delay(500);
  dos::Write("Uploading design modules ");
  Dots(50, 60);
  dos::WriteLn();
  dos::Delay(2500);
}

void BootScene::MemoryCount() {
  for (const char* size : kMemorySizes) {
    dos::Write(size);
    dos::GotoXY(dos::WhereX() - kSizeWidth, dos::WhereY());  // the next one overwrites it
    Click();
    dos::Delay(300);
  }
}

void BootScene::Dots(int count, std::uint32_t pause_ms) {
  for (int i = 0; i < count; ++i) {
    // Each dot is preceded by a 20 ms click, so a dot takes about pause_ms plus 20 ms.
    Click();
    dos::Write(".");
    dos::Delay(pause_ms);
  }
}

}  // namespace boot
