// The frame ring between the running program and the host: a slow host
// holds the machine back and loses nothing; a frame no machine could have
// made is given back and reported, and the ring goes on; a producer facing
// a full ring gives up once a quit is asked for.
#include "pc/frame_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dos/video_bios_adapter.h"
#include "pc/machine.h"
#include "pc/show_state.h"

namespace pc {
namespace {

std::vector<std::uint64_t> g_taken;
std::vector<std::string> g_refused;
const FrameReaderHooks kHooks = {[](std::uint64_t number) { g_taken.push_back(number); },
                                 [](const std::string& fault) { g_refused.push_back(fault); }};

std::unique_ptr<ShowState> GraphicsMachine() {
  auto state = std::make_unique<ShowState>();
  dos::SetVideoMode(state->machine.vga, dos::VideoMode::kGraphics320x200);
  g_taken.clear();
  g_refused.clear();
  InitFrameRing(state->link, &kHooks);
  return state;
}

TEST(FrameRing, ASlowHostGetsEveryFrameInOrder) {
  auto state = GraphicsMachine();
  HostLink& link = state->link;
  link.wants_frames = true;
  constexpr std::uint64_t kFrames = 3 * FrameRing::kSlots + 1;
  std::thread program([&] {
    Machine machine(&state->machine, &state->link);
    machine.Wait(Machine::RetraceStart(kFrames - 1) + 1);
  });
  std::vector<std::uint64_t> numbers;
  for (int idle = 0; numbers.size() < kFrames && idle < 500; ++idle) {
    const FramePacket* packet = TakeFrame(link, 20);
    if (!packet) continue;
    numbers.push_back(packet->number);
    EXPECT_EQ(packet->frame.width, 320);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));  // the ring fills meanwhile
    ReleaseFrame(link);
  }
  program.join();
  std::vector<std::uint64_t> expected;
  for (std::uint64_t n = 0; n < kFrames; ++n) expected.push_back(n);
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(g_taken, expected);
  EXPECT_TRUE(g_refused.empty());
  DestroyFrameRing(link);
}

// A packet as a machine makes it for frame `number`, or with `width` spoiled.
void Send(HostLink& link, std::uint64_t number, std::uint16_t width = 320) {
  FramePacket* slot = FreeFrameSlot(link);
  ASSERT_NE(slot, nullptr);
  slot->number = number;
  slot->time_ns = Machine::RetraceStart(number);
  slot->frame.width = width;
  slot->frame.height = 200;
  SendFrame(link);
}

TEST(FrameRing, ARefusedFrameIsReportedAndItsSlotFreed) {
  auto state = GraphicsMachine();
  HostLink& link = state->link;
  EXPECT_EQ(TakeFrame(link, 30), nullptr);  // none yet: the wait ends

  Send(link, 0, 16000);
  Send(link, 0);
  const FramePacket* packet = TakeFrame(link, 0);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->number, 0u);
  ReleaseFrame(link);
  EXPECT_EQ(g_refused, std::vector<std::string>{"frame size 16000x200"});
  EXPECT_EQ(g_taken, std::vector<std::uint64_t>{0});

  // A frame that comes again is refused too; the ring goes on with the next.
  Send(link, 0);
  Send(link, 1);
  packet = TakeFrame(link, 0);
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->number, 1u);
  ReleaseFrame(link);
  EXPECT_EQ(g_refused.size(), 2u);
  EXPECT_EQ(TakeFrame(link, 0), nullptr);

  // Every slot is free again: a ringful goes in, and the one past it waits
  // until the quit request lets the producer give up.
  link.quit = 1;
  for (int i = 0; i < FrameRing::kSlots; ++i) EXPECT_NE(FreeFrameSlot(link), nullptr) << i;
  EXPECT_EQ(FreeFrameSlot(link), nullptr);
  DestroyFrameRing(link);
}

}  // namespace
}  // namespace pc
