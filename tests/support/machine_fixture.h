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
      : show_(std::make_unique<pc::ShowState>()) {
    pc::MachineConfig& config = show_->machine.config;
    config.speed = speed;
    config.seeded = true;
    config.seed = 1;
    dos::SetVideoMode(show_->machine.vga, dos::VideoMode::kText80x25);
    session_ = std::make_unique<dos::DosSession>(show_.get(), "test", heap_bytes);
  }

  pc::ShowState& show() { return *show_; }
  pc::MachineState& state() { return show_->machine; }
  pc::HostLink& link() { return show_->link; }
  pc::Machine& machine() { return session_->machine(); }
  pc::Vga& vga() { return show_->machine.vga; }
  pc::KeyQueue keys() { return pc::KeyQueue(show_->machine.keyboard); }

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
  std::unique_ptr<pc::ShowState> show_;
  std::unique_ptr<dos::DosSession> session_;
};

}  // namespace testing_support
