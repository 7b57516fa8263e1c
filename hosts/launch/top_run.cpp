#include "hosts/launch/top_run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "dos/process_context.h"
#include "hosts/host.h"
#include "hosts/launch/host_choice.h"
#include "hosts/launch/host_module.h"
#include "hosts/launch/machine_setup.h"
#include "hosts/launch/program_body.h"
#include "hosts/launch/scene_restart.h"
#include "hosts/window/screenshot_files.h"
#include "pc/frame_ring.h"

namespace hosts {
namespace {

pc::ShowState* g_show = nullptr;

void OnSignal(int sig) {
  // Lock-free atomic store: safe in a handler. Every program ends at its next step.
  if (g_show) g_show->link.quit.store(128 + sig);
}

// Autoplay of a recording made for want of a display: scenes that wait for
// Esc get it after this long, so the show runs to its end.
constexpr double kNoDisplayAutoplayS = 10;

// The show records itself, running by itself, for want of a window.
std::unique_ptr<Host> RecordWithoutDisplay(const HostMakers& make, RecordSpec record, const std::string& why_not,
                                           const std::filesystem::path& cwd, pc::MachineConfig& config) {
  if (config.autoplay_ns == 0) config.autoplay_ns = static_cast<std::int64_t>(kNoDisplayAutoplayS * 1e9);
  const std::string first = record.program + ".mp4";
  const std::string file =
      FreeRecordingName(record.program, [&](const std::string& name) { return std::filesystem::exists(cwd / name); });
  record.path = Absolute(file, cwd);
  const std::string taken = file == first ? "" : " (" + first + " exists)";
  std::fprintf(stderr, "%s: no display (%s); recording to %s%s with autoplay after %g s\n", record.program.c_str(),
               why_not.c_str(), file.c_str(), taken.c_str(), static_cast<double>(config.autoplay_ns) / 1e9);
  return make.recorder(record);
}

std::unique_ptr<Host> MakeHost(const HostMakers& make, const HostChoice& choice, const Options& options,
                               const dos::ProgramInfo& info, const TopMachine& machine, const std::string& handover) {
  const std::filesystem::path& cwd = machine.cwd;
  pc::MachineConfig& config = machine.show->machine.config;
  const RecordSpec record{info.name, Absolute(options.record_path, cwd), options.record_width, options.record_height,
                          options.xray, options.record_rate, options.record_stall_s};
  switch (choice.kind) {
    case HostKind::kList: return make.headless({info.name, "", false, false});
    case HostKind::kRecord: return make.recorder(record);
    case HostKind::kHeadless:
      return make.headless({info.name, Absolute(options.frames_dir, cwd), options.overwrite, options.xray});
    case HostKind::kNoDisplay: return RecordWithoutDisplay(make, record, choice.why_not, cwd, config);
    case HostKind::kWindow: break;
  }
  std::string shots = Absolute(options.screenshot_dir, cwd);
  if (shots.empty()) shots = DefaultScreenshotDir([](const char* name) { return std::getenv(name); });
  if (shots.empty()) shots = cwd.string();
  std::string why_not;
  std::unique_ptr<Host> window = make.window({info.name, options.fullscreen, options.scale, shots, options.xray, handover}, &why_not);
  return window ? std::move(window) : RecordWithoutDisplay(make, record, why_not, cwd, config);
}

// The console goes nowhere while only the show's scenes are wanted.
class ConsoleDrop {
 public:
  explicit ConsoleDrop(bool drop) {
    if (!drop) return;
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  ~ConsoleDrop() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

// kFindScene: the show is ended once its --scene begins (the run-up over), a
// few milliseconds into the scene at most.
class SceneWatch {
 public:
  SceneWatch(pc::HostLink& link, bool on) {
    if (!on) return;
    watcher_ = std::thread([this, &link] {
      while (!done_ && link.unseen.load(std::memory_order_acquire))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (!done_) link.quit.store(kSceneBegunQuit);
    });
  }
  ~SceneWatch() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
  }
  static constexpr int kSceneBegunQuit = 1;  // never seen: the outcome says the scene began

 private:
  std::atomic<bool> done_{false};
  std::thread watcher_;
};

void CatchSignals(pc::ShowState* show) {
  g_show = show;
  struct sigaction sa = {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int RunTop(const Options& options, const dos::ProgramInfo& info, int (*body)(), TopRunMode mode, RunOutcome* outcome) {
  int code = 0;
  std::optional<TopMachine> machine = PrepareMachine(options, info, &code);
  if (!machine) return code;
  pc::ShowState& show = *machine->show;
  outcome->cwd = machine->cwd;
  // The host, before the machine powers on.
  std::string load_error;
  std::error_code no_exe;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", no_exe);
  const HostMakers* make = LoadHostModule(no_exe ? "." : exe.parent_path().string(), &load_error);
  if (!make) {
    std::fprintf(stderr, "%s: cannot load the hosts (%s)\n", info.name, load_error.c_str());
    return 1;
  }
  const bool list_only = mode != TopRunMode::kShow;
  const HostChoice choice = ChooseHost(options, list_only, ReadHostEnvironment(std::getenv));
  // The show's run takes it over (not --scene's silent pass before it), and
  // no child or later run sees it again.
  std::string handover;
  if (const char* handed = std::getenv(kHostHandoverVariable); handed && !list_only) {
    handover = handed;
    unsetenv(kHostHandoverVariable);
  }
  std::unique_ptr<Host> host = MakeHost(*make, choice, options, info, *machine, handover);

  PowerOn(show, info);
  CatchSignals(&show);
  dos::Process().machine_fd = machine->segment.fd();
  {
    const ConsoleDrop console(list_only);
    SceneWatch watch(show.link, mode == TopRunMode::kFindScene);
    code = host->Run(show, [&] { return RunProgramBody(show, info, body); });
  }
  g_show = nullptr;
  outcome->ran = true;
  outcome->handover = host->Handover();
  host.reset();  // the window closes, the sound stops
  outcome->scenes = ScenesBegun(show.scenes);
  outcome->scene_began = !options.scene.empty() && !show.link.unseen.load();
  outcome->unseen_to_end = StartSceneMissed(show);  // not a Page Down past the last scene
  outcome->restart = SceneRestartWanted(show, &outcome->restart_scene);
  pc::DestroyFrameRing(show.link);
  show.~ShowState();
  return code;
}

}  // namespace hosts
