#include "pc/frame_ring.h"

#include <time.h>

#include <cerrno>
#include <memory>

#include "pc/child_input.h"
#include "pc/host_link.h"

namespace pc {
namespace {

// The host's side of one ring: the checks of its run and the copy of the
// frame taken, out of any child's reach.
struct Reader {
  const HostLink* link = nullptr;
  const FrameReaderHooks* hooks = nullptr;
  FrameCheck check;
  std::unique_ptr<FramePacket> copy;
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
  }
  if (!reader.copy) reader.copy = std::make_unique<FramePacket>();
  return reader;
}

timespec DeadlineIn(int ms) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  t.tv_sec += ms / 1000 + t.tv_nsec / 1000000000;
  t.tv_nsec %= 1000000000;
  return t;
}

// Takes one count of `sem` by `deadline` (CLOCK_MONOTONIC; nullptr: no
// wait); a signal does not cut the wait short. 0 when taken, else ETIMEDOUT
// or the semaphore's error. A count there, or none and no wait, costs no
// system call: the window looks at the ring every frame.
int TakeCount(sem_t* sem, const timespec* deadline) {
#if defined(__EMSCRIPTEN__)
  // One thread in the browser: nothing could post while it waited.
  (void)deadline;
  return sem_trywait(sem) == 0 ? 0 : errno;
#else
  if (sem_trywait(sem) == 0) return 0;
  if (errno != EAGAIN) return errno;
  if (!deadline) return ETIMEDOUT;
  while (sem_clockwait(sem, CLOCK_MONOTONIC, deadline) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
#endif
}

}  // namespace

void InitFrameRing(HostLink& link, const FrameReaderHooks* hooks) {
  FrameRing& ring = link.frames;
  sem_init(&ring.free_slots, 1, FrameRing::kSlots);
  sem_init(&ring.filled_slots, 1, 0);
  ring.write_slot = ring.read_slot = 0;
  Reader& reader = TheReader();
  reader.link = nullptr;
  reader.hooks = hooks;
}

void DestroyFrameRing(HostLink& link) {
  sem_destroy(&link.frames.free_slots);
  sem_destroy(&link.frames.filled_slots);
}

FramePacket* FreeFrameSlot(HostLink& link) {
  FrameRing& ring = link.frames;
  for (;;) {
    const timespec deadline = DeadlineIn(20);
    const int error = TakeCount(&ring.free_slots, &deadline);
    if (error == 0) return &ring.slots[ring.write_slot % FrameRing::kSlots];
    if (error != ETIMEDOUT || link.quit.load(std::memory_order_relaxed)) return nullptr;
  }
}

void SendFrame(HostLink& link) {
  ++link.frames.write_slot;
  sem_post(&link.frames.filled_slots);
}

const FramePacket* TakeFrame(HostLink& link, int timeout_ms) {
  const timespec deadline = DeadlineIn(timeout_ms);
  FrameRing& ring = link.frames;
  Reader& reader = ReaderFor(link);
  for (;;) {
    if (TakeCount(&ring.filled_slots, timeout_ms > 0 ? &deadline : nullptr) != 0) return nullptr;
    const std::string fault = reader.check.Copy(ring.slots[ring.read_slot % FrameRing::kSlots], reader.copy.get());
    if (fault.empty()) {
      if (reader.hooks && reader.hooks->taken) reader.hooks->taken(reader.copy->number);
      return reader.copy.get();
    }
    ReleaseFrame(link);
    if (reader.hooks && reader.hooks->refused) reader.hooks->refused(fault);
  }
}

const FramePacket* FilledFrameSlot(HostLink& link) {
  const FrameRing& ring = link.frames;
  return ring.read_slot != ring.write_slot ? &ring.slots[ring.read_slot % FrameRing::kSlots] : nullptr;
}

void ReleaseFrame(HostLink& link) {
  ++link.frames.read_slot;
  sem_post(&link.frames.free_slots);
}

}  // namespace pc
