// Samples the machine on every timer tick: the DAC, FadeDone, the video
// mode and the text screen, with the virtual time. One recorder at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/timer_fade.h"
#include "dos/clock.h"
#include "pc/machine.h"

namespace testing_support {

class TickRecorder {
 public:
  struct Sample {
    std::int64_t time_ns;  // when the tick fell due (a Delay runs its ticks at its end)
    std::vector<std::uint8_t> dac;  // 768 components as the tick left them
    bool fade_done;
    std::int64_t since_retrace_ns;  // since the start of the last retrace
    bool graphics_mode;
    std::uint32_t speaker_divisor;
    std::vector<std::uint8_t> row0;   // graphics: the first displayed row
    std::vector<std::uint8_t> text;   // text: characters and attributes
    std::uint8_t pitch;               // CRTC 13h
  };

  TickRecorder() {
    self_ = this;
    previous_ = dos::HookTimerTick(&TickRecorder::OnTick);
  }
  ~TickRecorder() {
    if (pc::Pc().timer().current() == &TickRecorder::OnTick) dos::UnhookTimerTick(previous_);
    self_ = nullptr;
  }
  TickRecorder(const TickRecorder&) = delete;
  TickRecorder& operator=(const TickRecorder&) = delete;

  const std::vector<Sample>& ticks() const { return ticks_; }

  void RunTicks(std::size_t n) {
    const std::size_t until = ticks_.size() + n;
    while (ticks_.size() < until) dos::Idle();
  }

  // Called last by whatever tick procedure is installed on top.
  static void OnTick() {
    pc::Machine& pc = pc::Pc();
    pc::Vga& vga = pc.vga();
    Sample s;
    s.time_ns = pc::Machine::TickTime(pc.state().clock.ticks);
    const std::uint8_t* dac = vga.dac.Components();
    s.dac.assign(dac, dac + 768);
    s.fade_done = graphics::FadeDone();
    const std::uint64_t frames = pc.state().clock.frames;
    s.since_retrace_ns = frames ? pc.now() - pc::Machine::RetraceStart(frames - 1) : -1;
    s.graphics_mode = vga.GraphicsMode();
    s.speaker_divisor = pc.state().speaker.divisor;
    s.pitch = vga.crtc.reg(0x13);
    if (s.graphics_mode) {
      static pc::Frame frame;  // 256 KB: not on the stack
      pc::Scanout(vga, frames, &frame);
      s.row0.assign(frame.pixels, frame.pixels + 320);
    } else {
      for (int row = 0; row < pc::TextScreen::kRows; ++row)
        for (int col = 0; col < pc::TextScreen::kColumns; ++col) {
          s.text.push_back(vga.text.at(col, row).ch);
          s.text.push_back(vga.text.at(col, row).attr);
        }
    }
    self_->ticks_.push_back(std::move(s));
    if (self_->previous_) self_->previous_();
  }

 private:
  static inline TickRecorder* self_ = nullptr;
  dos::TickProc previous_ = nullptr;
  std::vector<Sample> ticks_;
};

}  // namespace testing_support
