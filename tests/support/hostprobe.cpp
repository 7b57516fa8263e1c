#include "tests/support/hostprobe.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "dos/clock.h"
#include "dos/console.h"
#include "dos/keyboard.h"
#include "dos/program.h"
#include "dos/speaker.h"
#include "dos/trace.h"

using namespace graphics;

namespace {

void Fill(std::uint8_t colour) { Fill32(Screen().pixels, kFrameBytes / 4, colour * 0x01010101u); }

void DrawBars() {
  OpenGraphics();
  SetColour(1, 63, 0, 0);
  SetColour(2, 0, 63, 0);
  SetColour(3, 0, 0, 63);
  SetColour(4, 63, 63, 63);
  SetColour(5, 20, 40, 60);
  SetColour(6, 63, 63, 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 320; ++x)
      PutPixel(static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y), static_cast<std::uint8_t>(1 + x / 80));
  Fill32(Screen().pixels + 100 * kScreenWidth, 100 * kScreenWidth / 4, 0x06060606u);
  SetBorder(5);
}

// Writes every key it reads to the console, up to Esc.
struct KeyEcho {
  void Run() {
    for (;;) {
      while (!dos::KeyWaiting()) WaitRetrace();
      const int code = dos::ReadKey();
      dos::WriteLn("key " + std::to_string(code));
      if (code == dos::kEsc) break;
    }
  }
};

// Shown, then deaf to everything: only a signal ends it.
struct Stubborn {
  [[noreturn]] void Run() {
    for (int i = 0; i < 10; ++i) WaitRetrace();
    for (;;) pause();
  }
};

// Long waits held to the wall clock, for ever.
struct Sleeper {
  [[noreturn]] void Run() {
    for (;;) dos::Delay(5000);
  }
};

// A trace line every frame, until a key.
struct FrameTracer {
  void Run() {
    for (int n = 0; !dos::KeyWaiting(); ++n) {
      WaitRetrace();
      dos::Trace("frame", {{"n", n}});
    }
    dos::ReadKey();
  }
};

// Swings of a second each, looking for Esc only between two, as the dragon
// scroller does.
struct Swings {
  void Run() {
    do {
      for (int f = 0; f < 70; ++f) WaitRetrace();
    } while (!dos::EscPressed());
  }
};

// A screen of one colour for a number of frames.
class Colour {
 public:
  Colour(std::uint8_t colour, int frames) : colour_(colour), frames_(frames) {}
  void Run() {
    Fill(colour_);
    for (int i = 0; i < frames_; ++i) WaitRetrace();
  }

 private:
  std::uint8_t colour_;
  int frames_;
};

// Three scenes of their own colour, with a frame or two between them.
int Scenes() {
  OpenGraphics();
  SetColour(1, 63, 0, 0);
  SetColour(2, 0, 63, 0);
  SetColour(3, 0, 0, 63);
  dos::PlayScene<Colour>("Red", std::uint8_t{1}, 40);
  dos::Delay(20);
  dos::PlayScene<Colour>("Green", std::uint8_t{2}, 25);
  dos::PlayScene<Colour>("Blue", std::uint8_t{3}, 50);
  CloseGraph();
  return 0;
}

int Bars() {
  DrawBars();
  dos::PlayScene<KeyEcho>("Bars");
  CloseGraph();
  return 0;
}

// The bars with a square of fresh noise every frame: bytes an encoder cannot
// squeeze, so a recording grows steadily (some 60 kB a second at 640x480).
class NoiseSquare {
 public:
  void Run() {
    std::uint32_t state = 1;
    while (!dos::KeyWaiting()) {
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          state = state * 1664525u + 1013904223u;  // a plain LCG: the same noise every run
          PutPixel(static_cast<std::uint16_t>(152 + x), static_cast<std::uint16_t>(92 + y),
                   static_cast<std::uint8_t>(1 + (state >> 24) % 6));
        }
      WaitRetrace();
    }
  }
};

int Noise() {
  DrawBars();
  dos::PlayScene<NoiseSquare>("Noise");
  CloseGraph();
  return 0;
}

}  // namespace

int RunHostProbe() {
  std::string mode = dos::CommandTail();
  if (mode.empty()) {
    const char* env = std::getenv("HOSTPROBE_MODE");
    mode = env ? env : "bars";
  }
  if (mode == "parent" || mode == "stubborn-parent") {
    dos::StartProgram("HOSTPROBE.EXE", mode == "parent" ? "bars" : "stubborn");
    dos::WriteLn("parent done");
    return 0;
  }
  if (mode == "hostile-parent") {
    // The child (tests/support/hostile.cpp) gets the fault HOSTILE_FAULT names.
    const char* fault = std::getenv("HOSTILE_FAULT");
    dos::StartProgram("HOSTILE.EXE", fault ? fault : "");
    DrawBars();
    dos::PlayScene<Colour>("After", std::uint8_t{1}, 10);
    CloseGraph();
    dos::WriteLn("parent done");
    return 0;
  }
  if (mode == "stubborn") {
    DrawBars();
    dos::PlayScene<Stubborn>("Stubborn");
  }
  if (mode == "sleeper") {
    DrawBars();
    dos::PlayScene<Sleeper>("Sleeper");
  }
  if (mode == "modes") {
    dos::WriteLn("text one");
    dos::Delay(500);
    DrawBars();
    dos::Delay(500);
    CloseGraph();
    dos::WriteLn("text two");
    dos::Delay(500);
    return 0;
  }
  if (mode == "tone") {
    OpenGraphics();
    SetColour(4, 63, 63, 63);
    dos::Delay(300);
    WaitRetrace();
    Fill(4);
    dos::Tone(1000);
    dos::Delay(500);
    WaitRetrace();
    Fill(0);
    dos::ToneOff();
    dos::Delay(300);
    CloseGraph();
    return 0;
  }
  if (mode == "noise") return Noise();
  if (mode == "frames" || mode == "swings" || mode == "hum") {
    DrawBars();
    if (mode == "frames") dos::PlayScene<FrameTracer>("Frames");
    if (mode == "swings") {
      dos::PlayScene<Swings>("SwingOne");
      dos::PlayScene<Swings>("SwingTwo");
    }
    if (mode == "hum") {
      dos::Tone(440);
      dos::PlayScene<FrameTracer>("Hum");
      dos::ToneOff();
    }
    CloseGraph();
    return 0;
  }

  if (mode == "scenes") return Scenes();
  return Bars();
}
