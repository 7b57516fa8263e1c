#include "dos/program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "dos/clock.h"
#include "dos/console.h"
#include "dos/process_context.h"
#include "dos/session.h"
#include "dos/trace.h"
#include "dos/program_state.h"
#include "pc/child_input.h"
#include "pc/key_queue.h"
#include "pc/machine.h"

namespace dos {
namespace {

void SetTitleScene(const std::string& scene) {
  pc::HostLink& link = pc::Pc().link();
  std::snprintf(link.scene, sizeof link.scene, "%s", scene.c_str());
  link.title_serial.fetch_add(1, std::memory_order_release);
}

ProgramFinder g_find_in_process = nullptr;

// The child runs on this thread and machine with the library state a fresh
// process has; the parent gets its machine view, command tail and state back.
int RunInProcess(const std::function<int()>& child, const std::string& tail) {
  struct Restore {
    pc::Machine& machine = pc::Pc();
    ProcessContext& process = Process();
    const std::string tail = process.command_tail;
    const std::string program = process.program;
    const std::uint32_t footprint = process.footprint_bytes;
    ~Restore() {
      pc::SetCurrentMachine(&machine);
      process.command_tail = tail;
      process.program = program;
      process.footprint_bytes = footprint;
    }
  } restore;
  const FreshProgramState fresh;
  restore.process.command_tail = tail;
  return child();
}

// How a child process ended: its exit code (128 + the signal that ended it),
// or -1 with the reason when it could not be started at all.
struct ChildEnd {
  int code = -1;
  int signal = 0;           // the signal that ended it, if one did
  std::string not_started;  // why it never ran
};

ChildEnd RunProcess(const std::string& path, const std::string& name, const std::string& tail) {
  const std::string fd_arg = "--machine-fd=" + std::to_string(Process().machine_fd);
  const std::string tail_arg = "--command-tail=" + tail;
  // The child reports a failed exec through this pipe; a successful one closes it.
  int exec_report[2];
  if (pipe2(exec_report, O_CLOEXEC) != 0) return {-1, 0, std::string("no pipe: ") + std::strerror(errno)};
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    execl(path.c_str(), name.c_str(), fd_arg.c_str(), tail_arg.c_str(), static_cast<char*>(nullptr));
    const int error = errno;
    (void)!write(exec_report[1], &error, sizeof error);
    _exit(127);
  }
  close(exec_report[1]);
  if (child < 0) {
    close(exec_report[0]);
    return {-1, 0, std::string("cannot fork: ") + std::strerror(errno)};
  }
  Process().child_pid = child;
  int exec_error = 0;
  ssize_t got;
  while ((got = read(exec_report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  close(exec_report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  Process().child_pid = 0;
  if (got == static_cast<ssize_t>(sizeof exec_error)) return {127, 0, std::strerror(exec_error)};
  if (WIFSIGNALED(status)) return {128 + WTERMSIG(status), WTERMSIG(status), ""};
  return {WEXITSTATUS(status), 0, ""};
}

// One line on stderr about a child the show goes on without.
void SayAboutChild(const std::string& file, const std::string& what) {
  FlushConsoleCopy();
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s %s; the show goes on\n", Process().program.c_str(), file.c_str(), what.c_str());
}

void LogScene(const std::string& name, bool begin) {
  pc::SceneLog& log = Show().scenes;
  if (log.count >= pc::SceneLog::kCapacity) return;
  pc::SceneEvent& e = log.events[log.count++];
  e.time_ns = pc::Pc().now();
  e.begin = begin;
  std::snprintf(e.program, sizeof e.program, "%s", Process().program.c_str());
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
}

}  // namespace

void RunChildrenInProcess(ProgramFinder find) { g_find_in_process = find; }

ProcessContext& Process() {
  static ProcessContext context;
  return context;
}

void Halt(int code) { throw pc::ProgramExit{code}; }

void RunError(int code, std::source_location where) {
  // Stands in for the segment:offset of the failing instruction.
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at 0000:%04X.", code,
                static_cast<unsigned>(where.line()) & 0xFFFF);
  WriteLn(line);
  Trace("runtime_error", {{"code", code}});
  Halt(code);
}

void scene_trace::Begin(const std::string& name) {
  pc::Machine& pc = pc::Pc();
  pc::MachineState& state = pc.state();
  Trace("scene_begin", {{"scene", name}});
  LogScene(name, true);
  pc::KeyboardState& keyboard = state.keyboard;
  keyboard.autoplay_since_ns = pc.now();
  keyboard.key_wait_since_ns.store(pc.now(), std::memory_order_relaxed);
  pc::KeyQueue(keyboard).SceneChanged(true);
  std::snprintf(pc.link().last_scene, sizeof pc.link().last_scene, "%s", name.c_str());
  SetTitleScene(name);
  pc::SceneBeginEndsRunUp(pc, name.c_str());
}

void scene_trace::End(const std::string& name) {
  Trace("scene_end", {{"scene", name}});
  LogScene(name, false);
  pc::KeyboardState& keyboard = pc::Pc().state().keyboard;
  keyboard.key_wait_since_ns.store(-1, std::memory_order_relaxed);
  pc::KeyQueue(keyboard).SceneChanged(false);
  SetTitleScene("");
}

const std::string& CommandTail() { return Process().command_tail; }

void StartProgram(const std::string& file, const std::string& tail) {
  pc::Machine& pc = pc::Pc();
  std::string name;
  for (char c : file) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);

  // DOS names hold no slashes; anything else is not a program of the show.
  const bool valid = !name.empty() && name.find('/') == std::string::npos;
  const std::filesystem::path path = std::filesystem::path(pc.state().config.programs_dir) / name;
  const std::function<int()> in_process = valid && g_find_in_process ? g_find_in_process(name) : nullptr;
  std::string skipped;
  if (!valid)
    skipped = "is not a program name";
  else if (g_find_in_process ? !in_process : access(path.c_str(), X_OK) != 0)
    skipped = g_find_in_process ? "is not in this build" : path.string() + ": " + std::strerror(errno);
  if (!skipped.empty()) {
    Trace("program_skipped", {{"file", file}, {"tail", tail}});
    SayAboutChild(file, "skipped: " + skipped);
    return;
  }
  Trace("program_start", {{"file", file}, {"tail", tail}});
  FlushConsoleCopy();
  std::fflush(stdout);

  pc::ShowState& show = Show();
  pc::DosState& dos = show.dos;
  dos.resident_bytes += Process().footprint_bytes;
  ++dos.programs_started;
  const std::uint32_t attached = dos.programs_attached;
  int code;
  if (in_process) {
    code = RunInProcess(in_process, tail);
  } else {
    const pc::ChildStart before = pc::BeforeChild(show);
    const ChildEnd end = RunProcess(path.string(), name, tail);
    code = end.code;
    // What the child left in the machine is believed only once checked.
    const std::string broken =
        pc::MendAfterChild(show, before, Process().frames_taken.load(std::memory_order_relaxed));
    const std::string ended_by_host = Process().TakeChildFault();
    // A child stopped by a quit request may be cut off mid-step: what it
    // left is mended without a word, as the show is ending anyway.
    const bool quitting = show.link.quit.load(std::memory_order_relaxed) != 0;
    if (!end.not_started.empty())
      SayAboutChild(file, "could not be started: " + end.not_started);
    else if (!ended_by_host.empty())
      SayAboutChild(name, "was ended: " + ended_by_host);
    else if (end.signal && !quitting)
      SayAboutChild(name, std::string("crashed (") + strsignal(end.signal) + ")");
    else if (!broken.empty() && !quitting)
      SayAboutChild(name, "left the machine in a state no PC can be in (" + broken + "); mended");
  }
  dos.resident_bytes -= Process().footprint_bytes;
  Trace("program_exit", {{"file", file}, {"tail", tail}, {"code", code}});
  if (code == kMachineRefusedExit && dos.programs_attached == attached) {
    // Not a program's failure but a broken installation: say so and stop.
    std::fprintf(stderr, "%s: %s could not use the machine handed to it (a program of another build?)\n",
                 Process().program.c_str(), name.c_str());
    int none = 0;
    show.link.quit.compare_exchange_strong(none, 2);
  }
  Charge(0);  // a quit request the child saw ends this program too
}

}  // namespace dos
