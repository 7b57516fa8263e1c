#include "hosts/launch/program_main.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dos/process_context.h"
#include "dos/program.h"
#include "hosts/host.h"
#include "hosts/launch/help_text.h"
#include "hosts/launch/machine_setup.h"
#include "hosts/launch/options.h"
#include "hosts/launch/program_body.h"
#include "hosts/launch/scene_list.h"
#include "hosts/launch/scene_restart.h"
#include "hosts/launch/top_run.h"
#include "pc/machine.h"
#include "pc/shared_segment.h"

#ifndef SHOW_VERSION
#define SHOW_VERSION "0.1"
#endif

#if defined(__SANITIZE_ADDRESS__)
// What the system's D-Bus and GL libraries keep from SDL's start-up is
// theirs. LeakSanitizer reads this hook from the executable only, not from
// the host module that brings those libraries in.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libGLX_mesa.so\n"; }
#endif

namespace hosts {
namespace {

int RunChild(const Options& options, const dos::ProgramInfo& info, int (*body)()) {
  // A parent of any build hands over a sealed memfd. Anything else was typed
  // by a person, who is told; a machine of another build is the parent's to report.
  constexpr int kParentSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
  const int seals = fcntl(options.machine_fd, F_GET_SEALS);
  if (seals < 0 || (seals & kParentSeals) != kParentSeals) {
    std::fprintf(stderr,
                 "%s: --machine-fd: %d is not a machine handed over by a parent program (this option is for the "
                 "show's own use)\n",
                 info.name, options.machine_fd);
    return dos::kMachineRefusedExit;
  }
  pc::SharedSegment segment = pc::SharedSegment::Attach(options.machine_fd, sizeof(pc::ShowState));
  auto* show = static_cast<pc::ShowState*>(segment.data());
  // The parent reports this one (a child of another build): the exit code says it.
  if (!segment.ok() || show->magic != pc::kShowMagic || show->size != sizeof(pc::ShowState))
    return dos::kMachineRefusedExit;
  ++show->dos.programs_attached;
  dos::Process().machine_fd = options.machine_fd;
  dos::Process().command_tail = options.command_tail;
  return RunProgramBody(*show, info, body);
}

int NoSuchScene(const Options& options, const dos::ProgramInfo& info, const RunOutcome& outcome) {
  std::fprintf(stderr, "%s: --scene: no scene \"%s\" in this run; its scenes are %s\n", info.name,
               options.scene.c_str(), SceneNames(outcome.scenes).c_str());
  return 2;
}

// The run-up to a --scene, run first headless and ended at the scene: a
// name the show has no scene of is refused before any window opens or any
// output is made. nullopt: the show goes on; else its exit code, the reason said.
std::optional<int> CheckScene(const Options& options, const dos::ProgramInfo& info, int (*body)()) {
  Options unseen = options;
  unseen.trace_path.clear();
  RunOutcome outcome;
  const int code = RunTop(unseen, info, body, TopRunMode::kFindScene, &outcome);
  if (!outcome.ran) return code;  // the launcher could not start the show
  if (outcome.unseen_to_end && code == 0) return NoSuchScene(options, info, outcome);
  if (!outcome.scene_began && !outcome.unseen_to_end) return code;  // a quit (Ctrl-C)
  return std::nullopt;  // a run-up that failed fails again in the show's own run, where it is seen
}

// --list-scenes: the show run headless, seeded and with autoplay so that
// it runs by itself to its end; its scene log printed.
int ListScenes(Options options, const dos::ProgramInfo& info, int (*body)()) {
  options.seed = options.seed.value_or(kListSeed);
  if (options.autoplay_s == 0) options.autoplay_s = kListAutoplayS;
  options.scene.clear();
  options.trace_path.clear();
  RunOutcome outcome;
  const int code = RunTop(options, info, body, TopRunMode::kListScenes, &outcome);
  char run[96];
  std::snprintf(run, sizeof run, "--seed %llu --autoplay %g", static_cast<unsigned long long>(*options.seed),
                options.autoplay_s);
  std::fputs(SceneTable(outcome.scenes, run).c_str(), stdout);
  if (code != 0) std::fprintf(stderr, "%s: the run for the scene list ended with code %d\n", info.name, code);
  return code;
}

// Page Up: the same command line again, at the scene, in this process.
int Restart(int argc, char** argv, const dos::ProgramInfo& info, const RunOutcome& outcome) {
  const std::vector<std::string> args = RestartArguments(argc, argv, outcome.restart_scene);
  std::vector<char*> exec_args;
  for (const std::string& a : args) exec_args.push_back(const_cast<char*>(a.c_str()));
  exec_args.push_back(nullptr);
  std::fflush(nullptr);
  std::error_code ignored;
  std::filesystem::current_path(outcome.cwd, ignored);  // relative paths of the command line stay right
  if (!outcome.handover.empty()) setenv(kHostHandoverVariable, outcome.handover.c_str(), 1);
  execv("/proc/self/exe", exec_args.data());
  std::fprintf(stderr, "%s: cannot start again at the scene: %s\n", info.name, std::strerror(errno));
  return 1;
}

}  // namespace

int RunProgram(int argc, char** argv, const dos::ProgramInfo& info, int (*body)()) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s (see --help)\n", info.name, error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(HelpText(info.name).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", info.name, SHOW_VERSION);
    return 0;
  }
  if (options.machine_fd >= 0) return RunChild(options, info, body);
  if (options.list_scenes) return ListScenes(options, info, body);
  if (!options.scene.empty()) {
    if (const std::optional<int> refused = CheckScene(options, info, body)) return *refused;
  }

  RunOutcome outcome;
  const int code = RunTop(options, info, body, TopRunMode::kShow, &outcome);
  if (outcome.restart) return Restart(argc, argv, info, outcome);
  // A run that ended otherwise (a refused --frames folder) has said why, on its one line.
  if (outcome.unseen_to_end && code == 0) return NoSuchScene(options, info, outcome);
  return code;
}

}  // namespace hosts

namespace dos {

int ProgramMain(int argc, char** argv, const ProgramInfo& info, int (*body)()) {
  return hosts::RunProgram(argc, argv, info, body);
}

}  // namespace dos
