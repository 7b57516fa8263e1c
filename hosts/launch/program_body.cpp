#include "hosts/launch/program_body.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos/process_context.h"
#include "dos/video_bios_adapter.h"
#include "dos/program.h"
#include "dos/session.h"
#include "dos/trace.h"
#include "pc/frame_ring.h"
#include "pc/machine.h"
#include "pc/program_exit.h"

namespace hosts {
namespace {

// DOS, its drivers and the command shell.
constexpr std::uint32_t kDosResidentBytes = 64 * 1024;

// The window title names the program running now; a parent gets its name back.
void SetTitleProgram(pc::HostLink& link, const char* name) {
  std::snprintf(link.program, sizeof link.program, "%s", name);
  link.title_serial.fetch_add(1, std::memory_order_release);
}

// The host's answers to the frames it takes, kept in this process, out of
// any child's reach: the parent holds its child's clock against the count.
void FrameTaken(std::uint64_t number) { dos::Process().frames_taken.store(number + 1, std::memory_order_relaxed); }

bool g_dropped_own = false;  // a frame of this process's own program was refused

// A frame no machine could have made: the child that wrote it is ended and
// its parent says why; the show goes on with the parent.
void RefuseFrame(const std::string& fault) {
  dos::ProcessContext& process = dos::Process();
  const pid_t child = process.child_pid.load(std::memory_order_relaxed);
  if (child > 0) {
    process.SetChildFault("it wrote a frame no VGA can make (" + fault + ")");
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
  } else if (!g_dropped_own) {
    // Left by a child that has ended already; said once, the show goes on.
    g_dropped_own = true;
    std::fprintf(stderr, "%s: a frame no VGA can make was dropped (%s)\n", process.program.c_str(), fault.c_str());
  }
}

constexpr pc::FrameReaderHooks kFrameHooks = {FrameTaken, RefuseFrame};

}  // namespace

void PowerOn(pc::ShowState& show, const dos::ProgramInfo& info) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  show.machine.clock.wall_epoch_ns = static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  dos::Process().frames_taken = 0;
  g_dropped_own = false;
  pc::InitFrameRing(show.link, &kFrameHooks);
  std::snprintf(show.link.program, sizeof show.link.program, "%s", info.name);
  dos::SetVideoMode(show.machine.vga, dos::VideoMode::kText80x25);  // the DOS prompt's text mode
}

int RunProgramBody(pc::ShowState& show, const dos::ProgramInfo& info, int (*body)()) {
  const std::uint32_t heap = HeapBytesFor(show.machine.config.memory_kb, show.dos.resident_bytes, info);
  dos::Process().footprint_bytes = info.image_bytes + heap;
  dos::Process().program = info.name;
  char parent_name[sizeof show.link.program];
  std::memcpy(parent_name, show.link.program, sizeof parent_name);
  parent_name[sizeof parent_name - 1] = '\0';
  SetTitleProgram(show.link, info.name);
  int code;
  {
    dos::DosSession session(&show, info.name, heap);
    try {
      dos::Trace("program_begin", {{"heap", heap}});
      code = body();
    } catch (const pc::ProgramExit& e) {
      code = e.code;
    }
    dos::Trace("program_end", {{"code", code}});
    // A trace that failed after the body's last step still ends the show.
    if (show.dos.trace_failed) code = 2;
  }
  std::fflush(stdout);
  if (parent_name[0]) SetTitleProgram(show.link, parent_name);
  return code;
}

std::uint32_t HeapBytesFor(std::uint32_t memory_kb, std::uint32_t resident_bytes, const dos::ProgramInfo& info) {
  const std::int64_t free = static_cast<std::int64_t>(memory_kb) * 1024 - kDosResidentBytes -
                            resident_bytes - info.image_bytes;
  std::int64_t heap = std::max<std::int64_t>(free, 0);
  if (info.heap_limit) heap = std::min<std::int64_t>(heap, info.heap_limit);
  return static_cast<std::uint32_t>(heap);
}

}  // namespace hosts
