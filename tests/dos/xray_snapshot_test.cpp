// What a frame packet tells the x-ray panel: video memory on the frames the
// host asks for it, and every palette write since the previous such frame.
#include <gtest/gtest.h>

#include <vector>

#include "dos/clock.h"
#include "dos/ports.h"
#include "tests/support/frame_host.h"

namespace {

struct Seen {
  std::uint64_t number;
  bool has_memory;
  bool entry_written;  // DAC entry 10
};

// Runs 40 frames with DAC entry 10 written once, in frame 9 (at 130 ms), and
// returns what each packet said.
std::vector<Seen> Packets(std::uint32_t memory_every) {
  testing_support::TestMachine pc;
  pc.link().memory_every = memory_every;
  std::vector<Seen> seen;
  auto take = [&](const pc::FramePacket& packet) {
    seen.push_back({packet.number, packet.xray.has_memory, (packet.xray.palette_written[10 / 8] >> (10 % 8) & 1) != 0});
  };
  testing_support::RunWithFrameHost(pc, take, [] {
    dos::Delay(130);
    dos::Out(0x3C8, 10);
    for (int i = 0; i < 3; ++i) dos::Out(0x3C9, 63);
    dos::Delay(450);
  });
  return seen;
}

TEST(XraySnapshot, MemoryComesOnTheFramesAskedForAndPaletteWritesWaitForIt) {
  struct Case {
    std::uint32_t every;
    std::uint64_t written_shows_in;  // the packet that reports the write
  };
  // Frame 9's retrace ends it: packet 9 (every frame) or 12 (every 4th) has the write.
  for (const Case& c : {Case{1, 9}, Case{4, 12}}) {
    const std::vector<Seen> seen = Packets(c.every);
    ASSERT_GE(seen.size(), 40u) << c.every;
    for (const Seen& s : seen) {
      EXPECT_EQ(s.has_memory, s.number % c.every == 0) << "every " << c.every << ", frame " << s.number;
      // (Frame 0 has the whole palette the mode set wrote.)
      if (s.has_memory && s.number > 0) {
        EXPECT_EQ(s.entry_written, s.number == c.written_shows_in) << "every " << c.every << ", frame " << s.number;
      }
    }
  }
  // Nobody asking: no memory, and each packet has only its own frame's writes.
  for (const Seen& s : Packets(0)) {
    EXPECT_FALSE(s.has_memory) << s.number;
    if (s.number > 0) {
      EXPECT_EQ(s.entry_written, s.number == 9) << s.number;
    }
  }
}

}  // namespace
