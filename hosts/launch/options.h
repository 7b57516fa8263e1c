// The command line every program of the show takes. It sets up the emulated
// PC only; the programs themselves read no arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "pc/cost.h"
#include "pc/machine_state.h"

namespace hosts {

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
  pc::Speed speed = pc::Speed::k486;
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

// One option of the command line, as ParseOptions reads it and --help shows it.
struct OptionSpec;
using OptionField =
    std::variant<std::monostate, bool Options::*, int Options::*, std::uint32_t Options::*, double Options::*,
                 std::string Options::*, std::optional<std::uint64_t> Options::*, pc::Speed Options::*>;
// Stores `arg` in the option's field; false when the value is refused. A
// reader with a reason of its own sets `why`, else the option's `expected` is said.
using OptionReader = bool (*)(const OptionSpec& spec, const char* arg, Options* out, std::string* why);

struct OptionSpec {
  const char* name;             // without the dashes
  const char* value;            // the value as --help names it; nullptr: a switch
  OptionField field;
  OptionReader read;
  std::uint64_t min, max;       // the range of a whole number
  const char* expected;         // a refused value: "--NAME: expected ..."
  bool quotes_value;            // ... and ", got \"VALUE\"" after it
  const char* help;             // --help's words, lines split by '\n'; nullptr: for the show's own use
  const char* needs;            // the option without which this one means nothing, or nullptr
};

// Every option, in the order --help lists them.
std::span<const OptionSpec> OptionTable();

// Parses argv. On a bad option or value returns false with a one-line error.
bool ParseOptions(int argc, char** argv, Options* out, std::string* error);
// --help's text, made from OptionTable().
std::string UsageText(const std::string& program);

// The machine's profile, seed, memory and autoplay as the options set them.
void ConfigureMachine(const Options& options, pc::MachineConfig* config);

}  // namespace hosts
