// A machine in the 320x200 mode, working in the show's directory, with a hook
// on the timer tick that tests use to look at the screen and press keys while
// a scene runs.
#pragma once

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "graphics/mode.h"
#include "dos/clock.h"
#include "pc/machine.h"
#include "pc/scanout.h"
#include "tests/support/machine_fixture.h"

namespace picture_scenes_test {

constexpr std::uint32_t kKambrelHeap = 189376;  // bytes: the main program's whole heap

class SceneMachine {
 public:
  explicit SceneMachine(std::uint32_t heap_bytes = kKambrelHeap) : machine_(heap_bytes) {
    char here[4096];
    old_dir_ = getcwd(here, sizeof here) ? here : ".";
    if (chdir(SHOW_DIR_PATH) != 0) old_dir_.clear();
    graphics::OpenGraphics();
    previous_ = dos::HookTimerTick(&SceneMachine::Tick);
    watcher_ = nullptr;
    ticks_ = 0;
  }
  ~SceneMachine() {
    dos::UnhookTimerTick(previous_);
    watcher_ = nullptr;
    if (!old_dir_.empty() && chdir(old_dir_.c_str()) != 0) {
    }
  }

  // Runs on every timer tick from now on (tick number from 1), beneath any fade.
  void Watch(std::function<void(int tick)> watcher) { watcher_ = std::move(watcher); }
  static int ticks() { return ticks_; }

  pc::Vga& vga() { return machine_.vga(); }
  pc::Machine& machine() { return machine_.machine(); }
  void Press(std::uint8_t key) { machine_.keys().Push(key); }
  pc::KeyQueue keys() { return machine_.keys(); }

  // What the monitor would show now.
  std::unique_ptr<pc::Frame> Shown() {
    auto frame = std::make_unique<pc::Frame>();
    pc::Scanout(machine_.vga(), 0, frame.get());
    return frame;
  }

 private:
  static void Tick() {
    ++ticks_;
    if (watcher_) watcher_(ticks_);
    if (previous_) previous_();
  }

  testing_support::TestMachine machine_;
  std::string old_dir_;
  static inline dos::TickProc previous_ = nullptr;
  static inline std::function<void(int)> watcher_;
  static inline int ticks_ = 0;
};

}  // namespace picture_scenes_test
