// The emulated PC as plain data. One instance lives in the shared segment
// that the top process creates and every child program maps; only the
// running program touches it, so units need no locks except where the host
// (another thread or process) feeds in: keys, the quit request and frames.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/cost.h"
#include "pc/frame_ring.h"
#include "pc/scanout.h"
#include "pc/vga.h"

namespace pc {

constexpr std::uint64_t kMachineMagic = 0x43504C4552424D4Bull;  // version tag of this layout

// The command-line setup, handed on to every child.
struct MachineConfig {
  Speed speed = Speed::k486;
  bool realtime = false;          // hold virtual time to the wall clock (window host)
  bool seeded = false;
  std::uint64_t seed = 0;
  std::uint32_t memory_kb = 640;  // conventional memory
  std::int64_t autoplay_ns = 0;   // 0: off
  std::int64_t runup_autoplay_ns = 0;  // autoplay while unseen (--scene): nobody can press a key then
  char dir[1024] = {};           // the show's data files; every program's working directory
  char programs_dir[1024] = {};  // the show's executables: dir itself, or PREFIX/bin when installed
  char trace_path[1024] = {};
  char keys[2048] = {};
  char start_scene[64] = {};      // --scene: shown from this scene's begin; empty: from power-on
};

struct ClockState {
  std::int64_t now_ns = 0;       // virtual time since power-on
  std::int64_t wall_epoch_ns = 0;  // CLOCK_MONOTONIC at virtual 0 (realtime and max runs)
  std::uint64_t frames = 0;      // vertical retraces so far
  std::uint64_t ticks = 0;       // timer ticks so far
  bool off_wall_clock = false;   // paused or fast-forwarded: pacing starts afresh from now
  std::int64_t busy_ns = 0;      // virtual time spent on charged work (not waits, idle passes or status polls)
  std::int64_t busy_at_retrace_ns = 0;  // busy_ns at the last retrace
};

struct KeyboardState {
  static constexpr int kCapacity = 64;
  std::atomic_flag lock = ATOMIC_FLAG_INIT;
  std::uint8_t codes[kCapacity] = {};
  std::uint32_t head = 0, count = 0;
  std::uint32_t script_next = 0;      // next entry of the --keys script
  std::int64_t autoplay_since_ns = 0; // when the current scene began or was last sent a key
  // Page Down hands the running scene one key, never two (KeyQueue::PushSceneSkip).
  bool scene_running = false;         // between a scene's begin and its end
  bool scene_skip_given = false;      // this scene has had its key
  std::int32_t skip_key_ahead = -1;   // codes queued before that key; -1: it is not queued
  // For the window's hint that a scene waits for a key; virtual ns, read by the host.
  std::atomic<std::int64_t> key_wait_since_ns{-1};  // scene begin or last key read; -1: no scene
  std::atomic<std::int64_t> empty_poll_ns{-1};      // the last look at an empty buffer
};

struct SpeakerEvent {
  std::int64_t time_ns;
  std::uint32_t divisor;  // PIT channel 2 divisor; 0 = speaker off
};

struct SpeakerState {
  static constexpr int kCapacity = 4096;
  std::uint32_t divisor = 0;  // current tone; 0 = off
  std::uint32_t pending = 0;  // events since the last frame
  SpeakerEvent events[kCapacity];
};

// The music device: the module player stand-in tells it what to play; the
// host renders the module from the frame in which `serial` changes.
struct SoundDeviceState {
  std::uint32_t serial = 0;  // bumped on every start or stop
  bool playing = false;
  // The frame whose retrace first carries the last start: the module's
  // sample 0 lies there. A host taking over later skips ahead from it.
  std::uint64_t start_frame = 0;
  char module_path[1024] = {};  // absolute path of the module file
};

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
  // Page Down and forward jumps (pc/scene_skip.h): the show runs unseen until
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

// Every scene begin and end of the run, in order, for the hosts (chapters
// of a recording) and for the scene list. Written by the running program.
struct SceneEvent {
  std::int64_t time_ns;  // virtual
  bool begin;
  char program[32];  // the program it is in
  char name[64];
};

struct SceneLog {
  static constexpr int kCapacity = 512;
  std::uint32_t count = 0;  // entries past kCapacity are dropped
  SceneEvent events[kCapacity];
};

struct DosState {
  std::uint32_t resident_bytes = 0;  // conventional memory held by programs waiting on a child
  std::uint32_t programs_started = 0;
  bool trace_failed = false;  // a trace write failed: the show is ending with code 2
  std::uint32_t programs_attached = 0;  // children that took the machine over
};

struct MachineState {
  std::uint64_t magic = kMachineMagic;
  std::uint64_t size = sizeof(MachineState);
  MachineConfig config;
  ClockState clock;
  Vga vga;
  KeyboardState keyboard;
  SpeakerState speaker;
  SoundDeviceState sound;
  DosState dos;
  SceneLog scenes;
  HostLink link;
};

}  // namespace pc
