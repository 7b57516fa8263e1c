// The hand-over of finished frames from the running program (any process)
// to the host in the top process: a ring of slots in the shared segment
// (HostLink::frames), counted by two process-shared semaphores. Both sides
// wait on CLOCK_MONOTONIC, so a step of the wall clock neither stalls nor
// hurries either of them.
#pragma once

#include <semaphore.h>

#include <cstdint>
#include <string>

namespace pc {

struct FramePacket;
struct HostLink;

// The ring as it lies in the shared segment. `Packet` is FramePacket: it is
// declared with HostLink (pc/host_link.h), which holds the ring.
template <typename Packet>
struct FrameRingOf {
  static constexpr int kSlots = 4;
  sem_t free_slots;              // slots the producer may fill
  sem_t filled_slots;            // slots the host may take
  std::uint32_t write_slot = 0;  // producer side (the running program)
  std::uint32_t read_slot = 0;   // consumer side (the host)
  Packet slots[kSlots];
};

// What the host does beyond taking frames, given by the top process: `taken`
// with the number of each frame let through, `refused` with the fault of each
// frame no machine could have made (its writer is to be ended). Either may be null.
struct FrameReaderHooks {
  void (*taken)(std::uint64_t number);
  void (*refused)(const std::string& fault);
};

// The top process, before the program's first frame and after its last.
// A new run's frames are checked afresh.
void InitFrameRing(HostLink& link, const FrameReaderHooks* hooks = nullptr);
void DestroyFrameRing(HostLink& link);

// Producer, at a retrace. The slot to fill next, once the host has freed one;
// nullptr when a quit was asked for meanwhile or the ring failed: the frame
// is not sent. A slow host (the recorder) holds the show back instead of
// losing a frame, but one that stopped taking frames must not hold it
// forever: the wait looks at the quit flag every 20 ms.
FramePacket* FreeFrameSlot(HostLink& link);
// Hands the slot FreeFrameSlot returned to the host.
void SendFrame(HostLink& link);

// Consumer. The next frame, copied out of the ring and checked (FrameCheck),
// or nullptr after `timeout_ms` without one. Frames that fail the check are
// given back and passed to the hooks' `refused`.
const FramePacket* TakeFrame(HostLink& link, int timeout_ms);
// A host on the program's own thread (the browser), which no other process
// can write behind: the next filled slot as it lies, nullptr when none is.
const FramePacket* FilledFrameSlot(HostLink& link);
// Gives the slot TakeFrame or FilledFrameSlot returned back to the producer.
void ReleaseFrame(HostLink& link);

}  // namespace pc
