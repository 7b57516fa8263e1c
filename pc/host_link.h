// What the running program and the host in the top process share beside
// the machine: the frames handed over, the quit request, the window's pause
// and step, Page Down and jumps, and the names for the title. It lies in the
// shared segment (pc/show_state.h); the host writes it from another thread or
// process, so what it changes is atomic or under skip_lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/frame_ring.h"
#include "pc/machine_state.h"
#include "pc/scanout.h"

namespace pc {

// How a frame was made, for the host's x-ray panel: the registers that
// shape the picture, the palette entries written and the work done since the
// previous frame, and video memory on the frames a host asks for it
// (memory_every). Without memory, the written entries add up until a frame has it.
struct XraySnapshot {
  std::uint8_t crtc[Crtc::kRegisters];
  std::uint8_t sequencer[Sequencer::kRegisters];
  std::uint8_t graphics[GraphicsController::kRegisters];
  std::uint8_t attribute[AttributeController::kRegisters];
  bool video_enabled;   // attribute controller palette source: clear blanks the picture
  bool chained;         // memory in the chain-4 ring
  std::uint8_t bios_mode;
  std::uint8_t palette_written[32];  // DAC entries written since the previous frame with memory, a bit each
  std::int64_t busy_ns;  // virtual ns of charged work since the previous frame (of 14268)
  // The program and scene the link named at this retrace: a host that takes
  // the frame later (frames queue in the ring) still names it rightly.
  char program[32];
  char scene[64];
  bool has_memory;
  std::uint8_t planes[4 * VgaMemory::kPlaneSize];  // plane-major, as the display fetches them
};

// What a frame hands to the host.
struct FramePacket {
  std::uint64_t number;
  std::int64_t time_ns;
  SoundDeviceState sound;    // as it was at this frame's retrace
  std::uint32_t speaker_events;
  SpeakerEvent events[SpeakerState::kCapacity];
  Frame frame;
  XraySnapshot xray;
};

using FrameRing = FrameRingOf<FramePacket>;

struct HostLink {
  std::atomic<int> quit{0};        // nonzero: the exit code every program should end with
  std::atomic<bool> wants_frames{false};
  // Every this many frames (and every frame while paused), a frame carries
  // a copy of video memory: 1 for recordings and dumps, fewer for the
  // window's panel; 0: none.
  std::atomic<std::uint32_t> memory_every{0};
  FrameRing frames;  // pc/frame_ring.h
  // --scene: the show runs unpaced and unseen (no frames, no sound) until
  // the scene it starts at begins.
  std::atomic<bool> unseen{false};
  std::atomic<std::uint32_t> title_serial{0};
  // The window's pause, frame step and fast-forward (pc/run_control.h).
  std::atomic<bool> paused{false};
  std::atomic<bool> unpaced{false};              // fast-forward: no holding to the wall clock
  std::atomic<std::int32_t> step_frames{0};      // frames let through while paused
  std::atomic<std::uint32_t> hold_serial{0};     // futex word: bumped on every change above
  char program[32] = {};
  char scene[64] = {};
  char last_scene[64] = {};     // the scene begun last, running or not
  std::atomic<bool> restart_wanted{false};  // the host asked for the show to start again at last_scene
  // Page Down and forward jumps (pc/key_queue.h): the show runs unseen until
  // a scene begin. The host writes under skip_lock; the machine reads
  // skipping without it on its hot paths.
  std::atomic_flag skip_lock = ATOMIC_FLAG_INIT;
  std::atomic<bool> skipping{false};           // a Page Down or jump is on its way: unseen is the skip's
  std::atomic<std::int32_t> skip_begins{0};    // scene begins still to pass (after skip_target's, if set)
  char skip_target[64] = {};                   // a forward jump's scene; "" for none
  std::atomic<bool> start_settled{false};      // --scene's scene began, or a jump replaced it
  std::atomic<std::int64_t> skip_since_ns{-1}; // virtual ns of the request that began the run-up
  char restart_scene[64] = {};                 // a backward jump's scene (restart_chosen)
  std::atomic<bool> restart_chosen{false};     // the restart goes to restart_scene, not last_scene
};

}  // namespace pc
