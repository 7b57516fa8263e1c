#include "dos/program.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "dos/console.h"
#include "dos/process_context.h"
#include "dos/program_state.h"
#include "pc/machine.h"

namespace platform {
namespace {

std::string Quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

void SetTitleScene(const std::string& scene) {
  HostLink& link = Pc().state().link;
  std::snprintf(link.scene, sizeof link.scene, "%s", scene.c_str());
  link.title_serial.fetch_add(1, std::memory_order_release);
}

ProgramFinder g_find_in_process = nullptr;

// The child runs on this thread and machine with the library state a fresh
// process has; the parent gets its machine view, command tail and state back.
int RunInProcess(const std::function<int()>& child, const std::string& tail) {
  struct Restore {
    Machine& machine = Pc();
    ProcessContext& process = Process();
    const std::string tail = process.command_tail;
    const std::uint32_t footprint = process.footprint_bytes;
    ~Restore() {
      SetCurrentMachine(&machine);
      process.command_tail = tail;
      process.footprint_bytes = footprint;
    }
  } restore;
  const FreshProgramState fresh;
  restore.process.command_tail = tail;
  return child();
}

int RunProcess(const std::string& name, const std::string& tail) {
  const std::string fd_arg = "--machine-fd=" + std::to_string(Process().machine_fd);
  const std::string tail_arg = "--command-tail=" + tail;
  const std::string path = "./" + name;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    execl(path.c_str(), name.c_str(), fd_arg.c_str(), tail_arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child > 0) {
    Process().child_pid = child;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    Process().child_pid = 0;
  }
  return child < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

void RunChildrenInProcess(ProgramFinder find) { g_find_in_process = find; }

ProcessContext& Process() {
  static ProcessContext context;
  return context;
}

void Halt(int code) { throw ProgramExit{code}; }

void RunError(int code, std::source_location where) {
  // Stands in for the segment:offset of the failing instruction.
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %d at 0000:%04X.", code,
                static_cast<unsigned>(where.line()) & 0xFFFF);
  WriteLn(line);
  Pc().Trace("runtime_error", "\"code\":" + std::to_string(code));
  Halt(code);
}

void SceneBegin(const std::string& name) {
  Machine& pc = Pc();
  pc.Trace("scene_begin", "\"scene\":" + Quoted(name));
  pc.state().keyboard.autoplay_since_ns = pc.now();
  SetTitleScene(name);
}

void SceneEnd(const std::string& name) {
  Pc().Trace("scene_end", "\"scene\":" + Quoted(name));
  SetTitleScene("");
}

const std::string& CommandTail() { return Process().command_tail; }

void StartProgram(const std::string& file, const std::string& tail) {
  Machine& pc = Pc();
  std::string name;
  for (char c : file) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  const std::string fields = "\"file\":" + Quoted(file) + ",\"tail\":" + Quoted(tail);
  // DOS names hold no slashes; anything else is not a program of the show.
  const bool valid = !name.empty() && name.find('/') == std::string::npos;
  const std::function<int()> in_process = valid && g_find_in_process ? g_find_in_process(name) : nullptr;
  if (!valid || (g_find_in_process ? !in_process : access(name.c_str(), X_OK) != 0)) {
    pc.Trace("program_skipped", fields);
    return;
  }
  pc.Trace("program_start", fields);
  pc.FlushConsoleCopy();
  std::fflush(stdout);

  DosState& dos = pc.state().dos;
  dos.resident_bytes += Process().footprint_bytes;
  ++dos.programs_started;
  const int code = in_process ? RunInProcess(in_process, tail) : RunProcess(name, tail);
  dos.resident_bytes -= Process().footprint_bytes;
  pc.Trace("program_exit", fields + ",\"code\":" + std::to_string(code));
  pc.Advance(0);  // a quit request the child saw ends this program too
}

}  // namespace platform
