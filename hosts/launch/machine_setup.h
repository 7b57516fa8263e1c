// A top process's machine before power-on: the shared segment configured
// from the options, the show's folders found, the trace begun, and the
// show's directory entered. Called by RunTop only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "dos/program_main.h"
#include "hosts/launch/options.h"
#include "pc/show_state.h"
#include "pc/shared_segment.h"

namespace hosts {

// The run --list-scenes times, unless given other values; its autoplay is
// also the unseen run-up's to a --scene when none is given.
constexpr std::uint64_t kListSeed = 1;
constexpr double kListAutoplayS = 5;

struct TopMachine {
  pc::SharedSegment segment;
  pc::ShowState* show;        // constructed in the segment, not yet powered on
  std::filesystem::path cwd;  // where the user ran the program
};

// A path from the command line, taken relative to the folder the user ran the program in.
std::string Absolute(const std::string& path, const std::filesystem::path& cwd);

// nullopt, the reason said on one line and the exit code in `code`, when the
// machine cannot be made or the options' paths cannot be used.
std::optional<TopMachine> PrepareMachine(const Options& options, const dos::ProgramInfo& info, int* code);

}  // namespace hosts
