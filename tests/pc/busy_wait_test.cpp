// Busy waits charged in one step (WaitPort, ReadKey) against the same code
// with the skip turned off, which runs them read by read: time, events, tick
// procedures and port state must come out the same on every shape of wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/clock.h"
#include "dos/keyboard.h"
#include "dos/ports.h"
#include "dos/program.h"
#include "dos/session.h"
#include "dos/video_bios_adapter.h"
#include "pc/machine.h"

namespace {

using pc::Machine;

std::uint8_t WaitStatus(std::uint8_t want) { return dos::WaitPort(0x3DA, 0x08, want); }

void WaitRetrace() {
  WaitStatus(0x00);
  WaitStatus(0x08);
}

// What a run leaves behind; two runs of one shape must leave the same.
struct Outcome {
  std::int64_t now = 0;
  std::uint64_t frames = 0, ticks = 0;
  std::vector<std::int64_t> log;  // tick procedure times and reads, keys read, values returned
  int border = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome* g_out = nullptr;
int g_tick_count = 0;

// Reads status, leaves the attribute flip-flop on "data" every other tick and
// takes 40 us: a read after it resets the flip-flop, so a skipped read shows.
void BusyTick() {
  g_out->log.push_back(dos::VirtualNow());
  g_out->log.push_back(dos::In(0x3DA));
  dos::Out(0x3C0, g_tick_count++ % 2 ? 0x2A : 0x31);  // index 11h (border), then a value
  dos::Charge(40000);
}

// A tick procedure that itself waits for the retrace, inside the interrupted wait.
void RetraceTick() {
  g_out->log.push_back(dos::VirtualNow());
  WaitRetrace();
  g_out->log.push_back(dos::VirtualNow());
}

struct Shape {
  const char* name;
  std::int64_t start_ns;        // where the clock stands when the wait begins
  pc::Speed speed;
  dos::TickProc tick;           // hooked for the run, or none
  const char* keys;             // --keys script
  double autoplay_s;            // 0: off
  double runup_autoplay_s;      // > 0: unseen, as before --scene, until the scene "shown" begins
  void (*run)();
};

void RetraceWaits() {
  for (int i = 0; i < 40; ++i) {
    WaitRetrace();
    g_out->log.push_back(dos::VirtualNow());
  }
}

void ThreeRetraceWaits() {
  for (int i = 0; i < 3; ++i) g_out->log.push_back(WaitStatus(i % 2 ? 0x00 : 0x08));
  g_out->log.push_back(dos::VirtualNow());
}

void ActiveRetraceOnly() {
  for (int i = 0; i < 40; ++i) {
    g_out->log.push_back(WaitStatus(0x08));
    dos::Charge(i * 37000);  // leaves the next wait inside or outside the retrace
  }
}

void EndOfRetrace() {
  for (int i = 0; i < 40; ++i) {
    g_out->log.push_back(WaitStatus(0x00));
    WaitStatus(0x08);
  }
}

void RetraceUntilKey() {
  dos::scene_trace::Begin("wait");
  do WaitRetrace();
  while (!dos::KeyWaiting());
  g_out->log.push_back(dos::ReadKey());
  dos::scene_trace::End("wait");
}

void ReadKeys() {
  dos::scene_trace::Begin("keys");
  for (int i = 0; i < 4; ++i) {
    g_out->log.push_back(dos::ReadKey());
    g_out->log.push_back(dos::VirtualNow());
  }
  dos::scene_trace::End("keys");
}

// Keys read in the run-up and then in the scene --scene shows from.
void RunUpThenShown() {
  for (const char* scene : {"before", "shown"}) {
    dos::scene_trace::Begin(scene);
    for (int i = 0; i < 2; ++i) {
      g_out->log.push_back(dos::ReadKey());
      g_out->log.push_back(dos::VirtualNow());
    }
    g_out->log.push_back(pc::Pc().link().unseen);
    dos::scene_trace::End(scene);
  }
}

void ReadKeyOnceDue() {
  dos::scene_trace::Begin("late");
  dos::Charge(300000000);  // the autoplay key is due before anyone asks
  g_out->log.push_back(dos::ReadKey());
  g_out->log.push_back(dos::VirtualNow());
  dos::scene_trace::End("late");
}

Outcome RunShape(const Shape& shape, bool skip) {
  Outcome out;
  g_out = &out;
  g_tick_count = 0;
  auto show = std::make_unique<pc::ShowState>();
  pc::MachineState* state = &show->machine;
  state->config.speed = shape.speed;
  state->config.seeded = true;
  state->config.autoplay_ns = static_cast<std::int64_t>(shape.autoplay_s * 1e9);
  state->config.runup_autoplay_ns = static_cast<std::int64_t>(shape.runup_autoplay_s * 1e9);
  if (shape.runup_autoplay_s > 0) {
    show->link.unseen = true;
    std::snprintf(state->config.start_scene, sizeof state->config.start_scene, "shown");
  }
  std::snprintf(state->config.keys, sizeof state->config.keys, "%s", shape.keys);
  dos::SetVideoMode(state->vga, dos::VideoMode::kGraphics320x200);
  dos::DosSession session(show.get(), "wait", 100000);
  Machine& machine = session.machine();
  machine.set_skip_quiet_passes(skip);  // off: the reference, every pass read
  dos::Charge(shape.start_ns);
  const dos::TickProc previous = shape.tick ? dos::HookTimerTick(shape.tick) : nullptr;
  shape.run();
  if (shape.tick) dos::UnhookTimerTick(previous);
  out.now = machine.now();
  out.frames = state->clock.frames;
  out.ticks = state->clock.ticks;
  out.border = state->vga.attribute.Border();
  return out;
}

TEST(BusyWait, OneStepWaitsMatchTheLoopReadByRead) {
  using pc::Speed;
  const std::int64_t retrace = Machine::RetraceStart(3), end = Machine::RetraceEnd(3);
  const Shape shapes[] = {
      {"retrace wait from the display period", retrace - 5000000, Speed::k486, nullptr, "", 0, 0, RetraceWaits},
      {"retrace wait from inside the retrace", retrace + 100, Speed::k486, nullptr, "", 0, 0, RetraceWaits},
      {"retrace wait at the retrace's first ns", retrace, Speed::k486, nullptr, "", 0, 0, RetraceWaits},
      {"retrace wait one read before the retrace", retrace - 300, Speed::k486, nullptr, "", 0, 0, RetraceWaits},
      {"retrace wait at the retrace's end", end, Speed::k486, nullptr, "", 0, 0, RetraceWaits},
      {"retrace wait one ns before its end", end - 1, Speed::k486, nullptr, "", 0, 0, RetraceWaits},
      {"active retrace only, in and out of it", retrace - 777, Speed::k486, nullptr, "", 0, 0, ActiveRetraceOnly},
      {"end of the retrace", retrace + 20000, Speed::k486, nullptr, "", 0, 0, EndOfRetrace},
      {"ticks mid-wait: status read, flip-flop, work", retrace - 1234, Speed::k486, BusyTick, "", 0, 0, RetraceWaits},
      {"tick that waits for the retrace itself", 1000, Speed::k486, RetraceTick, "", 0, 0, RetraceWaits},
      {"pentium profile with ticks", 4321, Speed::kPentium, BusyTick, "", 0, 0, EndOfRetrace},
      {"scripted keys mid-wait", 0, Speed::k486, BusyTick, "0.1:a 0.2:esc", 0, 0, RetraceUntilKey},
      {"autoplay key ends a retrace loop", 0, Speed::k486, nullptr, "", 0.25, 0, RetraceUntilKey},
      {"ReadKey: scripted keys and ticks", 0, Speed::k486, BusyTick, "0.3:a 0.3:up 0.9:esc", 0, 0, ReadKeys},
      {"ReadKey: autoplay keys", 5555, Speed::k486, BusyTick, "", 0.2, 0, ReadKeys},
      {"ReadKey: autoplay due when the wait begins", 0, Speed::k486, nullptr, "", 0.2, 0, ReadKeyOnceDue},
      {"ReadKey in an unseen run-up: its own autoplay", 5555, Speed::k486, BusyTick, "", 0, 0.2, ReadKeys},
      {"run-up autoplay ends a retrace loop", 0, Speed::k486, nullptr, "", 0, 0.25, RetraceUntilKey},
      {"run-up autoplay due when the wait begins", 0, Speed::k486, nullptr, "", 0, 0.2, ReadKeyOnceDue},
      {"ReadKey from the run-up into the shown scene", 777, Speed::k486, BusyTick, "", 0.3, 0.2, RunUpThenShown},
  };
  for (const Shape& shape : shapes) {
    const Outcome by_read = RunShape(shape, /*skip=*/false);
    const Outcome one_step = RunShape(shape, /*skip=*/true);
    EXPECT_TRUE(one_step == by_read) << shape.name << ": now " << one_step.now << " vs " << by_read.now
                                     << ", frames " << one_step.frames << " vs " << by_read.frames
                                     << ", log " << one_step.log.size() << " vs " << by_read.log.size();
    EXPECT_GT(by_read.frames, 3u) << shape.name;  // the shape really waited through retraces
  }
}

TEST(BusyWait, StartsAcrossTwoFramesLandAlike) {
  // Every phase of the frame, in steps that fall on and beside the edges.
  for (std::int64_t start = 0; start < 2 * Machine::RetraceStart(1); start += 49999) {
    const Shape shape{"phase", start, pc::Speed::k486, BusyTick, "", 0, 0, ThreeRetraceWaits};
    ASSERT_TRUE(RunShape(shape, true) == RunShape(shape, false)) << "start " << start;
  }
}

TEST(BusyWait, NothingIsSkippedPastAnEventOrWithTheMaxProfile) {
  auto show = std::make_unique<pc::ShowState>();
  std::optional<dos::DosSession> session(std::in_place, show.get(), "skip", 1000);
  Machine& machine = session->machine();
  const std::int64_t next = machine.NextChange(false);
  EXPECT_EQ(next, Machine::RetraceStart(0));
  machine.set_skip_quiet_passes(false);  // else the reference above would skip too
  EXPECT_EQ(machine.SkipQuietPasses(300), 0);
  machine.set_skip_quiet_passes(true);
  const std::int64_t passes = machine.SkipQuietPasses(300);
  EXPECT_EQ(passes, (next - 1) / 300);
  EXPECT_LT(machine.now(), next);
  EXPECT_EQ(show->machine.clock.frames, 0u);
  EXPECT_EQ(machine.SkipQuietPasses(300), 0);  // the next pass reaches the retrace
  session.reset();

  auto max_show = std::make_unique<pc::ShowState>();
  max_show->machine.config.speed = pc::Speed::kMax;
  dos::DosSession max_session(max_show.get(), "max", 1000);
  EXPECT_EQ(max_session.machine().SkipQuietPasses(300), 0);  // time follows the wall clock there
}

}  // namespace
