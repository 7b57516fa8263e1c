// The command line every program of the show takes. It sets up the emulated
// PC only; the programs themselves read no arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pc/cost.h"
#include "pc/machine_state.h"

namespace platform {

struct Options {
  bool headless = false;
  std::string frames_dir;
  bool overwrite = false;       // --frames may replace an earlier run's frames
  std::string record_path;      // empty: no recording
  int record_width = 1600;      // 4:3, a multiple of 8
  int record_height = 1200;
  bool xray = false;            // the x-ray panel: open in the window, beside recordings and frame dumps
  int record_rate = 0;          // frames a second of the recording; 0: the machine's own 70.086
  int record_stall_s = 10;      // seconds the encoder may take nothing before the recording has failed
  bool fullscreen = false;
  int scale = 0;                // window size in 320x240 steps; 0: fit the desktop
  std::string screenshot_dir;   // empty: the user's pictures folder
  std::string trace_path;
  std::string keys;
  double autoplay_s = 0;  // 0: off
  std::optional<std::uint64_t> seed;
  Speed speed = Speed::k486;
  std::uint32_t memory_kb = 640;
  std::string dir;        // empty: where the executable lies
  std::string scene;      // --scene: the show is seen from this scene on; empty: from the start
  bool list_scenes = false;
  bool help = false;
  bool version = false;
  // Set by a parent program when it starts a child.
  int machine_fd = -1;
  std::string command_tail;
};

// Parses argv. On a bad option or value returns false with a one-line error.
bool ParseOptions(int argc, char** argv, Options* out, std::string* error);
std::string UsageText(const std::string& program);

// The machine's profile, seed, memory and autoplay as the options set them.
void ConfigureMachine(const Options& options, MachineConfig* config);

}  // namespace platform
