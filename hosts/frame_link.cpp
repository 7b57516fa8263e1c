#include "hosts/frame_link.h"

#include <time.h>

#include <cerrno>

namespace platform {

void InitFrameLink(HostLink& link) {
  sem_init(&link.free_slots, 1, HostLink::kSlots);
  sem_init(&link.filled_slots, 1, 0);
  link.write_slot = link.read_slot = 0;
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
  while (sem_timedwait(&link.filled_slots, &deadline) != 0) {
    if (errno != EINTR) return nullptr;
  }
  return &link.slots[link.read_slot % HostLink::kSlots];
}

void ReleaseFrame(HostLink& link) {
  ++link.read_slot;
  sem_post(&link.free_slots);
}

}  // namespace platform
