// The emulated PC and its setup as plain data. It lives in the shared
// segment beside the DOS bookkeeping, the scene log and the host link
// (pc/show_state.h); only the running program touches it, so units need no
// locks except where the host (another thread or process) feeds in: keys.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/cost.h"
#include "pc/vga.h"

namespace pc {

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

struct MachineState {
  MachineConfig config;
  ClockState clock;
  Vga vga;
  KeyboardState keyboard;
  SpeakerState speaker;
  SoundDeviceState sound;
};

}  // namespace pc
