// The hand-over of finished frames from the running program (any process)
// to the host in the top process: a ring of slots in the shared segment,
// counted by two process-shared semaphores.
#pragma once

#include "pc/machine_state.h"

namespace platform {

void InitFrameLink(HostLink& link);
void DestroyFrameLink(HostLink& link);
// The next finished frame, or nullptr after `timeout_ms` without one.
const FramePacket* TakeFrame(HostLink& link, int timeout_ms);
// Gives the slot TakeFrame returned back to the producer.
void ReleaseFrame(HostLink& link);

}  // namespace platform
