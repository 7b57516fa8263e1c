// A host thread for a test machine: every frame packet the program makes
// goes to `take` as it comes, as the window or recorder would take it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "pc/frame_ring.h"
#include "tests/support/machine_fixture.h"

namespace testing_support {

inline void RunWithFrameHost(TestMachine& pc, const std::function<void(const pc::FramePacket&)>& take,
                             const std::function<void()>& program) {
  pc::HostLink& link = pc.link();
  pc::InitFrameRing(link);
  link.wants_frames = true;
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (;;) {
      const pc::FramePacket* packet = pc::TakeFrame(link, 20);
      if (!packet) {
        if (done) return;
        continue;
      }
      take(*packet);
      pc::ReleaseFrame(link);
    }
  });
  program();
  done = true;
  host.join();
  link.wants_frames = false;
  pc::DestroyFrameRing(link);
}

}  // namespace testing_support
