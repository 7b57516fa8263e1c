// The window's pause, frame step and fast-forward as the machine honours
// them: a real-time machine on a thread of its own, held by the host side.
#include "pc/run_control.h"

#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <thread>

#include "pc/machine.h"
#include "pc/show_state.h"

namespace pc {
namespace {

std::int64_t WallNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A program that waits in 1 ms steps for ever, reporting the frame count and clock after each.
class HeldMachine {
 public:
  HeldMachine() : show_(std::make_unique<ShowState>()) {
    show_->machine.config.realtime = true;
    show_->machine.clock.wall_epoch_ns = WallNs();
  }
  ~HeldMachine() { Stop(); }
  void Start() {
    thread_ = std::thread([this] {
      Machine machine(&show_->machine, &show_->link);
      try {
        for (;;) {
          machine.Wait(1000000);
          frames_ = show_->machine.clock.frames;
          now_ns_ = show_->machine.clock.now_ns;
        }
      } catch (const ProgramExit& e) {
        exit_code_ = e.code;
      }
    });
  }
  // Quits and returns how long the program took to end (ms).
  std::int64_t Stop() {
    if (!thread_.joinable()) return 0;
    const std::int64_t asked = WallNs();
    link().quit = 3;
    WakeHeld(link());
    thread_.join();
    return (WallNs() - asked) / 1000000;
  }
  HostLink& link() { return show_->link; }
  std::uint64_t frames() const { return frames_; }
  std::int64_t now_ns() const { return now_ns_; }
  int exit_code() const { return exit_code_; }

 private:
  std::unique_ptr<ShowState> show_;
  std::thread thread_;
  std::atomic<std::uint64_t> frames_{0};
  std::atomic<std::int64_t> now_ns_{0};
  std::atomic<int> exit_code_{0};
};

TEST(RunControl, PauseStopsVirtualTimeAtARetraceAndEachStepLetsOneFrameThrough) {
  HeldMachine m;
  SetPaused(m.link(), true);
  m.Start();
  SleepMs(150);
  EXPECT_EQ(m.frames(), 0u);  // held at the first retrace, inside the wait that reached it
  const std::int64_t held_at = m.now_ns();
  EXPECT_LT(held_at, Machine::RetraceStart(0));
  for (std::uint64_t step = 1; step <= 3; ++step) {
    StepOneFrame(m.link());
    SleepMs(120);  // some eight frames' time: still exactly one more
    EXPECT_EQ(m.frames(), step);
    EXPECT_LT(m.now_ns(), Machine::RetraceStart(step));
  }
  // Resumed, virtual time goes on from where it stood, at the wall clock's pace.
  const std::int64_t before = m.now_ns();
  const std::int64_t resumed = WallNs();
  SetPaused(m.link(), false);
  SleepMs(200);
  const std::int64_t ran = m.now_ns() - before, wall = WallNs() - resumed;
  EXPECT_GT(m.frames(), 3u + 5);
  EXPECT_LE(ran, wall + 20000000);  // not the 0.5 s spent paused on top
  EXPECT_GT(ran, wall / 2);
  EXPECT_EQ(m.link().step_frames.load(), 0);
}

TEST(RunControl, AQuitEndsAPausedProgramAtOnce) {
  HeldMachine m;
  m.Start();
  SleepMs(50);
  SetPaused(m.link(), true);
  SleepMs(100);
  const std::uint64_t frames = m.frames();
  SleepMs(100);
  EXPECT_EQ(m.frames(), frames);
  EXPECT_LT(m.Stop(), 50);
  EXPECT_EQ(m.exit_code(), 3);
}

TEST(RunControl, FastForwardRunsUnpacedAndPacingResumesFromThere) {
  HeldMachine m;
  SetUnpaced(m.link(), true);
  m.Start();
  SleepMs(100);
  const std::int64_t fast = m.now_ns();
  EXPECT_GT(fast, 1000000000);  // a virtual second in a tenth of one
  SetUnpaced(m.link(), false);
  SleepMs(20);  // the machine sees it
  const std::int64_t from = m.now_ns(), wall = WallNs();
  SleepMs(200);
  const std::int64_t ran = m.now_ns() - from, took = WallNs() - wall;
  EXPECT_LE(ran, took + 20000000);
  EXPECT_GT(ran, took / 2);  // not asleep until the wall clock catches up
}

}  // namespace
}  // namespace pc
