// The boot screen: a burst of grey static with jumping, shearing lines and a
// crackling speaker, then a mock start-up text screen with clicks.
#pragma once

#include <cstdint>

namespace boot {

constexpr int kNoiseSteps = 130000;  // two passes of 65000
constexpr std::int8_t kStepLimit = 20;  // the pitch swing s stays within -20..20

// Offsets 320..65535 of video memory get random greys 0..31; the first row
// stays as the mode set left it.
void FillStatic();
// One step of the noise loop: a random tone, the line pitch (CRTC 13h) moved
// by `s` (mod 256), s flipped and perhaps widened, tone off.
void NoiseStep(std::int8_t& s);

// Takes no frames from the heap: the static is drawn straight into video
// memory. Run() ends in text mode.
class BootScene {
 public:
  void Run();

 private:
  void Static();
  void Text();
  void MemoryCount();
  void Dots(int count, std::uint32_t pause_ms);
};

}  // namespace boot
