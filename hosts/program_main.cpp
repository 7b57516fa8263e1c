#include "hosts/program_main.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "hosts/frame_link.h"
#include "hosts/host.h"
#include "pc/machine.h"
#include "hosts/options.h"
#include "dos/process_context.h"
#include "dos/program.h"
#include "pc/shared_segment.h"
#include "dos/video_bios.h"

#ifndef SHOW_VERSION
#define SHOW_VERSION "0.1"
#endif

namespace platform {
namespace {

MachineState* g_state = nullptr;

void OnSignal(int sig) {
  // Lock-free atomic store: safe in a handler. Every program ends at its next step.
  if (g_state) g_state->link.quit.store(128 + sig);
}

std::string ExecutableDir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

template <std::size_t N>
bool CopyString(char (&into)[N], const std::string& from, const char* option) {
  if (from.size() >= N) {
    std::fprintf(stderr, "%s: value too long (at most %zu characters)\n", option, N - 1);
    return false;
  }
  std::memcpy(into, from.c_str(), from.size() + 1);
  return true;
}

std::string Absolute(const std::string& path, const std::string& cwd) {
  return path.empty() || path[0] == '/' ? path : cwd + "/" + path;
}

// Autoplay of a recording made for want of a display: scenes that wait for
// Esc get it after this long, so the show runs to its end.
constexpr double kNoDisplayAutoplayS = 10;

int RunChild(const Options& options, const ProgramInfo& info, int (*body)()) {
  SharedSegment segment = SharedSegment::Attach(options.machine_fd, sizeof(MachineState));
  auto* state = static_cast<MachineState*>(segment.data());
  if (!segment.ok() || state->magic != kMachineMagic || state->size != sizeof(MachineState)) {
    std::fprintf(stderr, "%s: the machine handed over is not one this build understands\n", info.name);
    return 2;
  }
  Process().machine_fd = options.machine_fd;
  Process().command_tail = options.command_tail;
  return RunProgramBody(*state, info, body);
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

  SharedSegment segment = SharedSegment::Create(sizeof(MachineState));
  if (!segment.ok()) {
    std::fprintf(stderr, "%s: cannot create the shared machine memory\n", info.name);
    return 1;
  }
  auto* state = new (segment.data()) MachineState();
  MachineConfig& config = state->config;
  config.speed = options.speed;
  config.seeded = options.seed.has_value();
  config.seed = options.seed.value_or(0);
  config.memory_kb = options.memory_kb;
  config.autoplay_ns = static_cast<std::int64_t>(options.autoplay_s * 1e9);
  const std::string dir = options.dir.empty() ? ExecutableDir() : options.dir;
  // Paths on the command line are the user's, taken before entering the show's directory.
  char cwd_buf[4096];
  const std::string cwd = getcwd(cwd_buf, sizeof cwd_buf) ? cwd_buf : ".";
  const std::string trace = Absolute(options.trace_path, cwd);
  const std::string frames = Absolute(options.frames_dir, cwd);
  if (!CopyString(config.dir, dir, "--dir") || !CopyString(config.trace_path, trace, "--trace") ||
      !CopyString(config.keys, options.keys, "--keys"))
    return 2;
  if (!trace.empty()) {
    // A run's trace starts empty; every program of the show then appends to it.
    std::error_code ignored;  // a folder that cannot be made shows as the open's failure
    std::filesystem::create_directories(std::filesystem::path(trace).parent_path(), ignored);
    const int fd = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "%s: --trace: cannot write %s\n", info.name, trace.c_str());
      return 2;
    }
    close(fd);
  }
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot enter the show's directory %s\n", info.name, dir.c_str());
    return 2;
  }
  // The host, before the machine powers on. A window where there is a
  // display; where there is none and no headless run was asked for, the show
  // is recorded instead, running by itself.
  std::unique_ptr<Host> host;
  RecordSpec record{info.name, Absolute(options.record_path, cwd), options.record_width, options.record_height};
  if (!options.record_path.empty()) {
    host = MakeRecorderHost(record);
  } else if (options.headless || !options.frames_dir.empty()) {
    host = MakeHeadlessHost(frames);
  } else {
    std::string why_not;
    host = MakeWindowHost({info.name, options.fullscreen, options.scale, cwd}, &why_not);
    if (!host) {
      if (config.autoplay_ns == 0) config.autoplay_ns = static_cast<std::int64_t>(kNoDisplayAutoplayS * 1e9);
      record.path = cwd + "/" + info.name + ".mp4";
      std::fprintf(stderr, "%s: no display (%s); recording to %s.mp4 with autoplay after %g s\n", info.name,
                   why_not.c_str(), info.name, static_cast<double>(config.autoplay_ns) / 1e9);
      host = MakeRecorderHost(record);
    }
  }

  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  state->clock.wall_epoch_ns = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  InitFrameLink(state->link);
  std::snprintf(state->link.program, sizeof state->link.program, "%s", info.name);
  SetVideoMode(state->vga, VideoMode::kText80x25);  // power-on: the DOS prompt's text mode

  g_state = state;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Process().machine_fd = segment.fd();
  const int code = host->Run(*state, [&] { return RunProgramBody(*state, info, body); });
  g_state = nullptr;
  host.reset();  // the window closes, the sound stops
  DestroyFrameLink(state->link);
  state->~MachineState();
  return code;
}

}  // namespace platform
