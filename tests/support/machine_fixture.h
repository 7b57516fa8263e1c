// An emulated PC inside the test process, powered on in text mode and made
// the current machine for as long as the fixture lives.
#pragma once

#include <functional>
#include <memory>

#include "dos/session.h"
#include "dos/video_bios_adapter.h"
#include "pc/key_queue.h"

namespace testing_support {

class TestMachine {
 public:
  explicit TestMachine(std::uint32_t heap_bytes = 400000, pc::Speed speed = pc::Speed::k486)
      : state_(std::make_unique<pc::MachineState>()) {
    state_->config.speed = speed;
    state_->config.seeded = true;
    state_->config.seed = 1;
    dos::SetVideoMode(state_->vga, dos::VideoMode::kText80x25);
    session_ = std::make_unique<dos::DosSession>(state_.get(), "test", heap_bytes);
  }

  pc::MachineState& state() { return *state_; }
  pc::Machine& machine() { return session_->machine(); }
  pc::Vga& vga() { return state_->vga; }
  pc::KeyQueue keys() { return pc::KeyQueue(state_->keyboard); }

  // Runs `body`; returns the exit code it ended with through Halt/RunError, or -1.
  static int ExitCodeOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const pc::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }

 private:
  std::unique_ptr<pc::MachineState> state_;
  std::unique_ptr<dos::DosSession> session_;
};

}  // namespace testing_support
