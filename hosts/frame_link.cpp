#include "hosts/frame_link.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "dos/process_context.h"
#include "pc/child_input.h"

namespace platform {
namespace {

// The host's side of one link: the checks of its run and the copy of the
// frame taken, out of any child's reach.
struct Reader {
  const HostLink* link = nullptr;
  FrameCheck check;
  std::unique_ptr<FramePacket> copy;
  bool dropped_own = false;  // a frame of this process's own program was refused
};

Reader& TheReader() {
  static Reader reader;
  return reader;
}

Reader& ReaderFor(const HostLink& link) {
  Reader& reader = TheReader();
  if (reader.link != &link) {
    reader.check = FrameCheck();
    reader.link = &link;
    reader.dropped_own = false;
  }
  if (!reader.copy) reader.copy = std::make_unique<FramePacket>();
  return reader;
}

// A frame no machine could have made: the child that wrote it is ended and
// its parent says why; the show goes on with the parent.
void Refuse(Reader& reader, const std::string& fault) {
  ProcessContext& process = Process();
  const pid_t child = process.child_pid.load(std::memory_order_relaxed);
  if (child > 0) {
    process.SetChildFault("it wrote a frame no VGA can make (" + fault + ")");
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
  } else if (!reader.dropped_own) {
    // Left by a child that has ended already; said once, the show goes on.
    reader.dropped_own = true;
    std::fprintf(stderr, "%s: a frame no VGA can make was dropped (%s)\n", process.program.c_str(), fault.c_str());
  }
}

}  // namespace

void InitFrameLink(HostLink& link) {
  sem_init(&link.free_slots, 1, HostLink::kSlots);
  sem_init(&link.filled_slots, 1, 0);
  link.write_slot = link.read_slot = 0;
  TheReader().link = nullptr;  // a new run's frames start afresh
  Process().frames_taken = 0;
}

void DestroyFrameLink(HostLink& link) {
  sem_destroy(&link.free_slots);
  sem_destroy(&link.filled_slots);
}

const FramePacket* TakeFrame(HostLink& link, int timeout_ms) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000;
  deadline.tv_sec += timeout_ms / 1000 + deadline.tv_nsec / 1000000000;
  deadline.tv_nsec %= 1000000000;
  Reader& reader = ReaderFor(link);
  for (;;) {
    while (sem_timedwait(&link.filled_slots, &deadline) != 0) {
      if (errno != EINTR) return nullptr;
    }
    const std::string fault = reader.check.Copy(link.slots[link.read_slot % HostLink::kSlots], reader.copy.get());
    if (fault.empty()) {
      Process().frames_taken.store(reader.copy->number + 1, std::memory_order_relaxed);
      return reader.copy.get();
    }
    ReleaseFrame(link);
    Refuse(reader, fault);
  }
}

void ReleaseFrame(HostLink& link) {
  ++link.read_slot;
  sem_post(&link.free_slots);
}

}  // namespace platform
