// A child program run in its parent's process (the browser build) starts
// with the library state a fresh process has, and leaves the parent's as it
// was: console colour, graphics driver and result, drawing target, timer
// fade and tick chain, the working palette, command tail and machine view.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "dos/console.h"
#include "dos/program.h"
#include "dos/program_state.h"
#include "dos/service_state.h"
#include "dos/clock.h"
#include "dos/process_context.h"
#include "dos/video_bios_adapter.h"
#include "graphics/bgi.h"
#include "graphics/mode.h"
#include "graphics/pixels.h"
#include "hosts/launch/program_body.h"
#include "graphics/timer_fade.h"
#include "main/working_palette.h"
#include "pc/machine.h"

namespace {

struct Seen {
  std::uint8_t attr = 0;
  int graph_result = 99;  // GraphResult() at the start
  int init_result = 99;   // GraphResult() after InitGraph
  bool fade_running = true;
  std::uint8_t working0 = 99;
  bool target_is_screen = false;
  dos::TickProc tick = nullptr;
  std::string tail;
  std::string program;
};

Seen g_child;
Seen g_parent_after;
int g_child_runs = 0;
graphics::FrameBuffer g_parent_frame;
graphics::FrameBuffer g_child_frame;

int DetectVga() { return 1; }
void ParentTick() {}
void ChildTick() {}

Seen Look() {
  Seen s;
  s.attr = dos::TextAttr();
  s.fade_running = graphics::TimerFadeRunning();
  s.working0 = kambrel::WorkingPalette()[0];
  s.target_is_screen = &graphics::TargetFrame() == &graphics::Screen();
  s.tick = pc::Pc().timer().current();
  s.tail = dos::CommandTail();
  s.program = dos::Process().program;
  return s;
}

int ChildBody() {
  ++g_child_runs;
  g_child = Look();
  g_child.graph_result = graphics::GraphResult();
  graphics::InitGraph();  // no driver installed in a fresh program
  g_child.init_result = graphics::GraphResult();
  // Leaves everything changed behind, as a careless program may.
  dos::TextColor(4);
  kambrel::WorkingPalette()[0] = 9;
  graphics::SetTargetFrame(g_child_frame);
  graphics::InstallUserDriver("NOPE", DetectVga);  // a result nobody reads
  dos::HookTimerTick(ChildTick);
  graphics::FallFromWhite(kambrel::WorkingPalette());
  return 7;
}

int ParentBody() {
  dos::TextColor(14);
  dos::TextBackground(1);
  kambrel::WorkingPalette()[0] = 33;
  graphics::InstallUserDriver("VGA256", DetectVga);
  graphics::RegisterBgiDriver();
  graphics::InstallUserDriver("NOPE", DetectVga);  // result -4, read after the child
  graphics::SetTargetFrame(g_parent_frame);
  dos::HookTimerTick(ParentTick);
  graphics::Palette target{};
  graphics::FallFromWhite(target);
  const dos::TickProc fade_tick = pc::Pc().timer().current();

  dos::StartProgram("CHILD.EXE", " /X");
  dos::StartProgram("ABSENT.EXE", "");  // skipped

  g_parent_after = Look();
  g_parent_after.graph_result = graphics::GraphResult();
  const bool same_tick = g_parent_after.tick == fade_tick;
  graphics::StopTimerFade();
  return same_tick ? 0 : 3;
}

std::function<int()> FindChild(const std::string& name) {
  if (name != "child") return {};
  return [] { return hosts::RunProgramBody(dos::Show(), {"child", 2048, 0}, ChildBody); };
}

TEST(InProcessChild, StartsFreshAndLeavesTheParentAsItWas) {
  auto show = std::make_unique<pc::ShowState>();
  pc::MachineState* state = &show->machine;
  state->config.seeded = true;
  dos::SetVideoMode(state->vga, dos::VideoMode::kText80x25);
  dos::RunChildrenInProcess(FindChild);
  struct Reset {
    ~Reset() { dos::RunChildrenInProcess(nullptr); }
  } reset;
  const dos::FreshProgramState clean;  // this test's own changes go too
  g_child_runs = 0;

  EXPECT_EQ(hosts::RunProgramBody(*show, {"parent", 4096, 0}, ParentBody), 0) << "tick chain not restored";
  EXPECT_EQ(g_child_runs, 1);

  EXPECT_EQ(g_child.attr, 0x07);
  EXPECT_EQ(g_child.graph_result, 0);
  EXPECT_EQ(g_child.init_result, -2);
  EXPECT_FALSE(g_child.fade_running);
  EXPECT_EQ(g_child.working0, 0);
  EXPECT_TRUE(g_child.target_is_screen);
  EXPECT_EQ(g_child.tick, nullptr);
  EXPECT_EQ(g_child.tail, " /X");
  EXPECT_EQ(g_child.program, "child");

  EXPECT_EQ(g_parent_after.attr, 0x1E);
  EXPECT_EQ(g_parent_after.graph_result, -4);
  EXPECT_TRUE(g_parent_after.fade_running);
  EXPECT_EQ(g_parent_after.working0, 33);
  EXPECT_FALSE(g_parent_after.target_is_screen);
  EXPECT_EQ(g_parent_after.tail, "");
  EXPECT_EQ(g_parent_after.program, "parent");
  EXPECT_EQ(show->dos.resident_bytes, 0u);
  EXPECT_EQ(show->dos.programs_started, 1u);
}

// The mechanism on its own: every registered variable reads its start-up
// value inside, and what it held before after.
int g_counter = 5;
const dos::PerProgram kCounterPerProgram(g_counter);

TEST(InProcessChild, FreshProgramStateNests) {
  g_counter = 11;
  {
    const dos::FreshProgramState child;
    EXPECT_EQ(g_counter, 5);
    g_counter = 12;
    {
      const dos::FreshProgramState grandchild;
      EXPECT_EQ(g_counter, 5);
      g_counter = 13;
    }
    EXPECT_EQ(g_counter, 12);
  }
  EXPECT_EQ(g_counter, 11);
}

}  // namespace
