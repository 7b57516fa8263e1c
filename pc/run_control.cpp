#include "pc/run_control.h"

#if !defined(__EMSCRIPTEN__)
#include <linux/futex.h>
#include <sys/syscall.h>
#endif
#include <time.h>
#include <unistd.h>

#include <climits>

namespace pc {
namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
              std::atomic<std::uint32_t>::is_always_lock_free, "a futex word is a plain 32-bit word");

#if defined(__EMSCRIPTEN__)
// The browser build has one thread, and its page pauses the program itself:
// nothing ever waits on the word.
void WakeAll(std::atomic<std::uint32_t>&) {}
void WaitWhile(std::atomic<std::uint32_t>&, std::uint32_t, const timespec* timeout) { nanosleep(timeout, nullptr); }
#else
// Shared futexes (not FUTEX_PRIVATE): the word lives in a segment every
// process of the show maps.
std::uint32_t* Word(std::atomic<std::uint32_t>& word) { return reinterpret_cast<std::uint32_t*>(&word); }

void WakeAll(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, Word(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}
void WaitWhile(std::atomic<std::uint32_t>& word, std::uint32_t value, const timespec* timeout) {
  syscall(SYS_futex, Word(word), FUTEX_WAIT, value, timeout, nullptr, 0);
}
#endif

void Bump(HostLink& link) {
  link.hold_serial.fetch_add(1, std::memory_order_acq_rel);
  WakeAll(link.hold_serial);
}

}  // namespace

void SetPaused(HostLink& link, bool paused) {
  link.step_frames.store(0, std::memory_order_relaxed);
  link.paused.store(paused, std::memory_order_release);
  Bump(link);
}

void StepOneFrame(HostLink& link) {
  link.step_frames.fetch_add(1, std::memory_order_acq_rel);
  Bump(link);
}

void SetUnpaced(HostLink& link, bool unpaced) {
  link.unpaced.store(unpaced, std::memory_order_release);
  Bump(link);
}

void WakeHeld(HostLink& link) { Bump(link); }

bool HoldWhilePaused(HostLink& link) {
  if (!link.paused.load(std::memory_order_acquire)) return false;
  for (;;) {
    // The serial first: a change after this read makes the wait return at once.
    const std::uint32_t serial = link.hold_serial.load(std::memory_order_acquire);
    if (!link.paused.load(std::memory_order_acquire) || link.quit.load(std::memory_order_relaxed)) return true;
    std::int32_t steps = link.step_frames.load(std::memory_order_acquire);
    while (steps > 0)
      if (link.step_frames.compare_exchange_weak(steps, steps - 1, std::memory_order_acq_rel)) return true;
    // A quit set by a signal handler bumps nothing: look again every 100 ms.
    timespec timeout{0, 100000000};
    WaitWhile(link.hold_serial, serial, &timeout);
  }
}

}  // namespace pc
