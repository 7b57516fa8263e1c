#include "hosts/launch/program_main.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "hosts/frame_link.h"
#include "hosts/host.h"
#include "hosts/launch/host_module.h"
#include "hosts/launch/options.h"
#include "hosts/launch/program_body.h"
#include "hosts/window/screenshot_files.h"
#include "hosts/launch/scene_list.h"
#include "hosts/launch/scene_restart.h"
#include "dos/process_context.h"
#include "dos/program.h"
#include "dos/session.h"
#include "dos/trace.h"
#include "dos/video_bios_adapter.h"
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

namespace platform {
namespace {

MachineState* g_state = nullptr;

void OnSignal(int sig) {
  // Lock-free atomic store: safe in a handler. Every program ends at its next step.
  if (g_state) g_state->link.quit.store(128 + sig);
}

// Where the show's data files and its programs lie, both absolute. Built,
// they sit side by side in the executable's folder, as on the original disk;
// installed, the programs are in PREFIX/bin and the data files in
// PREFIX/share/kambrel. --dir names one folder for both.
struct ShowDirs {
  std::filesystem::path data, programs;
};

ShowDirs LocateShow(const std::string& dir_option) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!dir_option.empty()) {
    const fs::path dir = fs::absolute(dir_option, error);
    return {dir, dir};
  }
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  const fs::path programs = error ? fs::current_path(error) : exe.parent_path();
  const fs::path installed = (programs / SHOW_DATA_FROM_PROGRAMS).lexically_normal();
  if (fs::is_directory(installed, error)) return {installed, programs};
  return {programs, programs};
}

template <std::size_t N>
bool CopyString(char (&into)[N], const std::string& from, const char* option, const char* program) {
  if (from.size() >= N) {
    std::fprintf(stderr, "%s: %s: value too long (at most %zu characters)\n", program, option, N - 1);
    return false;
  }
  std::memcpy(into, from.c_str(), from.size() + 1);
  return true;
}

// A path from the command line, taken relative to the folder the user ran the program in.
std::string Absolute(const std::string& path, const std::filesystem::path& cwd) {
  return path.empty() ? path : (cwd / path).string();
}

// Autoplay of a recording made for want of a display: scenes that wait for
// Esc get it after this long, so the show runs to its end.
constexpr double kNoDisplayAutoplayS = 10;

int RunChild(const Options& options, const ProgramInfo& info, int (*body)()) {
  // A parent of any build hands over a sealed memfd. Anything else was typed
  // by a person, who is told; a machine of another build is the parent's to report.
  constexpr int kParentSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
  const int seals = fcntl(options.machine_fd, F_GET_SEALS);
  if (seals < 0 || (seals & kParentSeals) != kParentSeals) {
    std::fprintf(stderr,
                 "%s: --machine-fd: %d is not a machine handed over by a parent program (this option is for the "
                 "show's own use)\n",
                 info.name, options.machine_fd);
    return kMachineRefusedExit;
  }
  SharedSegment segment = SharedSegment::Attach(options.machine_fd, sizeof(MachineState));
  auto* state = static_cast<MachineState*>(segment.data());
  // The parent reports this one (a child of another build): the exit code says it.
  if (!segment.ok() || state->magic != kMachineMagic || state->size != sizeof(MachineState))
    return kMachineRefusedExit;
  ++state->dos.programs_attached;
  Process().machine_fd = options.machine_fd;
  Process().command_tail = options.command_tail;
  return RunProgramBody(*state, info, body);
}

}  // namespace

namespace {

// The run --list-scenes times, unless given other values.
constexpr std::uint64_t kListSeed = 1;
constexpr double kListAutoplayS = 5;

// What a top-level run leaves for ProgramMain once the machine is gone.
struct RunOutcome {
  std::vector<SceneStart> scenes;  // every scene begun
  bool unseen_to_end = false;      // --scene: the scene never began
  bool restart = false;            // Page Up: start again ...
  std::string restart_scene;       // ... at this scene ("" for the start)
  std::filesystem::path cwd;       // where the user ran the program
};

// The top program: powers the PC on, picks the host and runs the show to
// its end. `list_only` runs it headless with its console output dropped,
// for the scene list.
int RunTop(const Options& options, const ProgramInfo& info, int (*body)(), bool list_only, RunOutcome* outcome) {
  SharedSegment segment = SharedSegment::Create(sizeof(MachineState));
  if (!segment.ok()) {
    std::fprintf(stderr, "%s: cannot create the shared machine memory: %s\n", info.name, std::strerror(errno));
    return 1;
  }
  auto* state = new (segment.data()) MachineState();
  MachineConfig& config = state->config;
  ConfigureMachine(options, &config);
  const ShowDirs show = LocateShow(options.dir);
  const std::string dir = show.data.string();
  // Paths on the command line are the user's, taken before entering the show's directory.
  std::error_code no_cwd;
  const std::filesystem::path cwd = std::filesystem::current_path(no_cwd);
  outcome->cwd = cwd;
  const std::string trace = Absolute(options.trace_path, cwd);
  const std::string frames = Absolute(options.frames_dir, cwd);
  if (!CopyString(config.dir, dir, "--dir", info.name) ||
      !CopyString(config.programs_dir, show.programs.string(), "--dir", info.name) ||
      !CopyString(config.trace_path, trace, "--trace", info.name) ||
      !CopyString(config.keys, options.keys, "--keys", info.name) ||
      !CopyString(config.start_scene, options.scene, "--scene", info.name))
    return 2;
  state->link.unseen = !options.scene.empty();
  // Without --autoplay the scenes before it would wait for a key nobody can
  // press: they get the autoplay --list-scenes times them with.
  config.runup_autoplay_ns = config.autoplay_ns ? config.autoplay_ns : static_cast<std::int64_t>(kListAutoplayS * 1e9);
  struct stat trace_stat;
  // A FIFO's reader would take the pre-open's close for the trace's end (and
  // the first program's open then waits for a reader forever): a stream has
  // nothing to empty, so the programs' own opens are all it gets.
  const bool trace_fifo = !trace.empty() && stat(trace.c_str(), &trace_stat) == 0 && S_ISFIFO(trace_stat.st_mode);
  if (!trace.empty() && !trace_fifo) {
    // A run's trace starts empty; every program of the show then appends to it.
    std::error_code ignored;  // a folder that cannot be made shows as the open's failure
    std::filesystem::create_directories(std::filesystem::path(trace).parent_path(), ignored);
    const int fd = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "%s: --trace: cannot write %s: %s\n", info.name, trace.c_str(), std::strerror(errno));
      return 2;
    }
    close(fd);
  }
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot enter the show's directory %s: %s\n", info.name, dir.c_str(), std::strerror(errno));
    return 2;
  }
  // The host, before the machine powers on. A window where there is a
  // display; where there is none and no headless run was asked for, the show
  // is recorded instead, running by itself.
  std::string load_error;
  std::error_code no_exe;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", no_exe);
  const HostMakers* make = LoadHostModule(no_exe ? "." : exe.parent_path().string(), &load_error);
  if (!make) {
    std::fprintf(stderr, "%s: cannot load the hosts (%s)\n", info.name, load_error.c_str());
    return 1;
  }
  std::unique_ptr<Host> host;
  RecordSpec record{info.name, Absolute(options.record_path, cwd), options.record_width, options.record_height,
                    options.xray, options.record_rate, options.record_stall_s};
  if (list_only) {
    host = make->headless({info.name, "", false, false});
  } else if (!options.record_path.empty()) {
    host = make->recorder(record);
  } else if (options.headless || !options.frames_dir.empty()) {
    host = make->headless({info.name, frames, options.overwrite, options.xray});
  } else {
    std::string why_not;
    std::string shots = Absolute(options.screenshot_dir, cwd);
    if (shots.empty()) shots = DefaultScreenshotDir([](const char* name) { return std::getenv(name); });
    if (shots.empty()) shots = cwd.string();
    host = make->window({info.name, options.fullscreen, options.scale, shots, options.xray}, &why_not);
    if (!host) {
      if (config.autoplay_ns == 0) config.autoplay_ns = static_cast<std::int64_t>(kNoDisplayAutoplayS * 1e9);
      // A recording of an earlier run stays: the next free name is taken.
      const std::string first = std::string(info.name) + ".mp4";
      std::string file = first;
      for (int n = 2; std::filesystem::exists(std::filesystem::path(cwd) / file) && n < 10000; ++n)
        file = std::string(info.name) + "-" + std::to_string(n) + ".mp4";
      record.path = Absolute(file, cwd);
      const std::string taken = file == first ? "" : " (" + first + " exists)";
      std::fprintf(stderr, "%s: no display (%s); recording to %s%s with autoplay after %g s\n", info.name,
                   why_not.c_str(), file.c_str(), taken.c_str(), static_cast<double>(config.autoplay_ns) / 1e9);
      host = make->recorder(record);
    }
  }

  PowerOn(*state, info);

  g_state = state;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The show's console copy goes nowhere while only its scenes are wanted.
  int saved_stdout = -1;
  if (list_only) {
    std::fflush(stdout);
    saved_stdout = dup(1);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  Process().machine_fd = segment.fd();
  const int code = host->Run(*state, [&] { return RunProgramBody(*state, info, body); });
  if (saved_stdout >= 0) {
    std::fflush(stdout);
    dup2(saved_stdout, 1);
    close(saved_stdout);
  }
  g_state = nullptr;
  host.reset();  // the window closes, the sound stops
  outcome->scenes = ScenesBegun(state->scenes);
  outcome->unseen_to_end = state->link.unseen.load() && !state->link.quit.load();
  outcome->restart = SceneRestartWanted(*state, &outcome->restart_scene);
  DestroyFrameLink(state->link);
  state->~MachineState();
  return code;
}

// --list-scenes: the show run headless, seeded and with autoplay so that
// it runs by itself to its end; its scene log printed.
int ListScenes(Options options, const ProgramInfo& info, int (*body)()) {
  options.seed = options.seed.value_or(kListSeed);
  if (options.autoplay_s == 0) options.autoplay_s = kListAutoplayS;
  options.scene.clear();
  options.trace_path.clear();
  RunOutcome outcome;
  const int code = RunTop(options, info, body, true, &outcome);
  char run[96];
  std::snprintf(run, sizeof run, "--seed %llu --autoplay %g", static_cast<unsigned long long>(*options.seed),
                options.autoplay_s);
  std::fputs(SceneTable(outcome.scenes, run).c_str(), stdout);
  if (code != 0) std::fprintf(stderr, "%s: the run for the scene list ended with code %d\n", info.name, code);
  return code;
}

// Page Up: the same command line again, at the scene, in this process.
int Restart(int argc, char** argv, const ProgramInfo& info, const RunOutcome& outcome) {
  const std::vector<std::string> args = RestartArguments(argc, argv, outcome.restart_scene);
  std::vector<char*> exec_args;
  for (const std::string& a : args) exec_args.push_back(const_cast<char*>(a.c_str()));
  exec_args.push_back(nullptr);
  std::fflush(nullptr);
  std::error_code ignored;
  std::filesystem::current_path(outcome.cwd, ignored);  // relative paths of the command line stay right
  execv("/proc/self/exe", exec_args.data());
  std::fprintf(stderr, "%s: cannot start again at the scene: %s\n", info.name, std::strerror(errno));
  return 1;
}

}  // namespace

int ProgramMain(int argc, char** argv, const ProgramInfo& info, int (*body)()) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s (see --help)\n", info.name, error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(UsageText(info.name).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", info.name, SHOW_VERSION);
    return 0;
  }
  if (options.machine_fd >= 0) return RunChild(options, info, body);
  if (options.list_scenes) return ListScenes(options, info, body);

  RunOutcome outcome;
  const int code = RunTop(options, info, body, false, &outcome);
  if (outcome.restart) return Restart(argc, argv, info, outcome);
  if (outcome.unseen_to_end) {
    std::fprintf(stderr, "%s: --scene: no scene \"%s\" in this run; its scenes are %s\n", info.name,
                 options.scene.c_str(), SceneNames(outcome.scenes).c_str());
    return 2;
  }
  return code;
}

}  // namespace platform
