// A machine in the 320x200 mode with the main program's heap, and a hook on
// the timer tick beneath any fade, from which tests watch the palette and
// press keys while a scene runs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "graphics/mode.h"
#include "graphics/palette.h"
#include "graphics/pixels.h"
#include "graphics/types.h"
#include "main/working_palette.h"
#include "dos/clock.h"
#include "dos/heap.h"
#include "hosts/picture/png_writer.h"
#include "tests/support/machine_fixture.h"

namespace vector_test {

constexpr std::uint32_t kKambrelHeap = 189376;  // bytes: the main program's whole heap

class SceneMachine {
 public:
  SceneMachine() : machine_(kKambrelHeap) {
    graphics::OpenGraphics();
    kambrel::WorkingPalette().fill(0);  // the palette is the program's: start each test from power-on
    previous_ = dos::HookTimerTick(&SceneMachine::Tick);
    watcher_ = nullptr;
  }
  ~SceneMachine() {
    dos::UnhookTimerTick(previous_);
    watcher_ = nullptr;
  }
  SceneMachine(const SceneMachine&) = delete;
  SceneMachine& operator=(const SceneMachine&) = delete;

  // As the running order leaves it before a vector scene: a cleared screen, every entry white.
  void WhiteScreen() {
    graphics::Palette white;
    white.fill(63);
    graphics::WritePalette(white);
    graphics::Fill32(&graphics::Screen(), graphics::kFrameBytes / 4, 0);
  }

  // Runs on every timer tick from now on, after any fade has written the palette.
  void Watch(std::function<void()> watcher) { watcher_ = std::move(watcher); }

  pc::Machine& machine() { return machine_.machine(); }
  const std::uint8_t* dac() { return machine_.vga().dac.Components(); }
  void Press(std::uint8_t key) { machine_.keys().Push(key); }
  bool KeyQueued() { return machine_.keys().Queued(); }
  pc::KeyQueue keys() { return machine_.keys(); }

 private:
  static void Tick() {
    if (watcher_) watcher_();
    if (previous_) previous_();
  }

  testing_support::TestMachine machine_;
  static inline dos::TickProc previous_ = nullptr;
  static inline std::function<void()> watcher_;
};

// FNV-1a over a frame: golden values pin every pixel of chosen frames.
inline std::uint64_t FrameHash(const graphics::FrameBuffer& frame) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : frame.pixels) h = (h ^ b) * 1099511628211ull;
  return h;
}

// With VECTOR_SHOTS set to a directory, writes the frame there as a PNG to look at.
inline void Shot(const std::string& name, const graphics::FrameBuffer& frame, const graphics::Palette& palette) {
  const char* dir = std::getenv("VECTOR_SHOTS");
  if (!dir) return;
  std::string error;
  png::WriteIndexed(std::string(dir) + "/" + name + ".png", graphics::kScreenWidth, graphics::kScreenHeight,
                    frame.pixels, palette.data(), &error);
}

}  // namespace vector_test
