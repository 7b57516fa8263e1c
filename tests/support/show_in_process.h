// The whole show run as a top process runs it (kambrel in this process, its
// children as processes on the same shared machine), with a host thread that
// takes every frame: for tests and benchmarks that act as a host does, with
// the host's requests (Page Down, jumps) in their own hands.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <thread>

#include "dos/process_context.h"
#include "dos/program_state.h"
#include "hosts/launch/program_body.h"
#include "main/run_list.h"
#include "pc/frame_ring.h"
#include "pc/machine.h"
#include "pc/shared_segment.h"
#include "pc/show_state.h"

namespace testing_support {

struct ShowSetup {
  std::uint64_t seed = 1;
  double autoplay_s = 5;   // 0: none
  std::string keys;        // as --keys
  std::string scene;       // as --scene: unseen up to it
  std::string trace_path;  // as --trace (absolute); "" for none
  bool realtime = false;   // held to the wall clock, as the window runs it
};

using FrameTaker = std::function<void(pc::ShowState&, const pc::FramePacket&)>;

// Runs the show to its end; `take` gets each frame on the host thread (the
// slot is given back when it returns), `after` the shared segment once the
// show has ended. Returns the show's exit code, or -1 when the machine could not be made.
inline int RunShowInProcess(const ShowSetup& setup, const FrameTaker& take,
                            const std::function<void(pc::ShowState&)>& after = nullptr) {
  using namespace pc;
  using namespace dos;
  using namespace hosts;
  SharedSegment segment = SharedSegment::Create(sizeof(ShowState));
  if (!segment.ok()) return -1;
  auto* state = new (segment.data()) ShowState();
  MachineConfig& c = state->machine.config;
  c.realtime = setup.realtime;
  c.seeded = true;
  c.seed = setup.seed;
  c.autoplay_ns = static_cast<std::int64_t>(setup.autoplay_s * 1e9);
  // As the command line has it: without --autoplay the run-up takes --list-scenes's 5 s.
  c.runup_autoplay_ns = c.autoplay_ns ? c.autoplay_ns : 5000000000;
  std::snprintf(c.dir, sizeof c.dir, "%s", SHOW_DIR_PATH);
  std::snprintf(c.programs_dir, sizeof c.programs_dir, "%s", SHOW_DIR_PATH);
  std::snprintf(c.keys, sizeof c.keys, "%s", setup.keys.c_str());
  std::snprintf(c.start_scene, sizeof c.start_scene, "%s", setup.scene.c_str());
  std::snprintf(c.trace_path, sizeof c.trace_path, "%s", setup.trace_path.c_str());
  state->link.unseen = !setup.scene.empty();
  if (!setup.trace_path.empty()) std::fclose(std::fopen(setup.trace_path.c_str(), "w"));
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd) || chdir(SHOW_DIR_PATH) != 0) return -1;

  const ProgramInfo kambrel{"kambrel", 64 * 1024 + 65520, 189376};  // as main/kambrel_main.cpp
  PowerOn(*state, kambrel);
  Process().machine_fd = segment.fd();
  state->link.wants_frames = true;
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (;;) {
      const FramePacket* packet = TakeFrame(state->link, 20);
      if (!packet) {
        if (done) return;
        continue;
      }
      take(*state, *packet);
      ReleaseFrame(state->link);
    }
  });
  int code;
  {
    // A show run before this one in the process must leave nothing behind.
    const FreshProgramState fresh;
    code = RunProgramBody(*state, kambrel, kambrel::RunKambrel);
  }
  done = true;
  host.join();
  state->link.wants_frames = false;
  if (after) after(*state);
  DestroyFrameRing(state->link);
  state->~ShowState();
  if (chdir(cwd) != 0) return -1;
  return code;
}

// The first frame a scene begun at `begin_ns` is seen in: the first retrace after it.
inline std::uint64_t FirstFrameAfter(std::int64_t begin_ns) {
  std::uint64_t n = static_cast<std::uint64_t>(begin_ns / 14268000);  // a frame is 14.268 ms: start just before
  while (n > 0 && pc::Machine::RetraceStart(n - 1) > begin_ns) --n;
  while (pc::Machine::RetraceStart(n) <= begin_ns) ++n;
  return n;
}

}  // namespace testing_support
