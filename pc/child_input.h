// What a child program writes into the shared machine, checked before the
// top process believes it. A child is another process and can write any
// byte anywhere in the segment at any moment, so every size, time, count and
// index it leaves is checked where it is read: frames and the scene log by
// the host, the rest of the machine by the parent when its child has ended.
// Values are held against what the emulated hardware can produce; anything
// else is a fault, named in one line for the show's stderr.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "pc/show_state.h"

namespace pc {

// A flag's byte as it lies in memory: loading a bool that holds anything
// but 0 or 1 is undefined, so its byte is read instead.
template <typename B>
std::uint8_t ByteOf(const B& flag) {
  static_assert(sizeof(B) == 1);
  std::uint8_t b;
  std::memcpy(&b, &flag, 1);
  return b;
}

// The frames of one host's run, taken in order.
class FrameCheck {
 public:
  // Frame numbers past this would overflow the clock's arithmetic (89 days of show).
  static constexpr std::uint64_t kMaxFrame = std::uint64_t{1} << 29;
  // A host that wants frames gets every one; a gap is a frame lost on the way.
  static constexpr std::uint64_t kMaxGap = 4096;

  // Copies what a host reads of `slot` into `out` (the slot may change while
  // it is read) and checks the copy. "" when a machine could have made it,
  // else the fault; `out` is then not to be used.
  std::string Copy(const FramePacket& slot, FramePacket* out);

 private:
  bool any_ = false;
  std::uint64_t last_ = 0;  // number of the last frame let through
};

// How many entries of the scene log, from the first, can be believed: names
// terminated, times in order and within the clock's reach.
std::uint32_t BelievableScenes(const SceneLog& log);

// The parts of the segment a parent keeps while its child runs.
struct ChildStart {
  MachineConfig config;
  ClockState clock;
  std::uint32_t resident_bytes;
};
ChildStart BeforeChild(const ShowState& show);

// After a child: puts back in range what the parent's own code relies on
// (indices, counts, the clock, the setup it handed down, the DOS
// bookkeeping, the scene log's count and the link's names) and returns the
// first fault found, "" when there was none. `frames_taken`: frames the host
// has taken so far (the clock must not fall behind them).
std::string MendAfterChild(ShowState& show, const ChildStart& before, std::uint64_t frames_taken);

}  // namespace pc
