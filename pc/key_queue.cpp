#include "pc/key_queue.h"

#include <strings.h>

#include <chrono>
#include <thread>

#include "pc/child_input.h"
#include "pc/machine.h"

namespace pc {
namespace {

class SpinLock {
 public:
  explicit SpinLock(std::atomic_flag& f) : f_(f) {
    while (f_.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinLock() {
    if (held_) f_.clear(std::memory_order_release);
  }

  // The host's side: the buffer lies in memory a child can write, and a
  // child that stopped holding the lock must not stop the host too. After
  // about 50 ms the lock is not taken and held() says so.
  struct Bounded {};
  SpinLock(std::atomic_flag& f, Bounded) : f_(f) {
    for (int tries = 0; f_.test_and_set(std::memory_order_acquire); ++tries) {
      if (tries == 1000) {
        held_ = false;
        return;
      }
      if (tries > 100) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  bool held() const { return held_; }

 private:
  std::atomic_flag& f_;
  bool held_ = true;
};

// What the host may believe of the buffer before it indexes it.
bool InRange(const KeyboardState& k) { return k.head < KeyboardState::kCapacity && k.count <= KeyboardState::kCapacity; }

}  // namespace

void KeyQueue::Push(std::uint8_t code) {
  SpinLock lock(k_.lock);
  if (k_.count == KeyboardState::kCapacity) return;
  k_.codes[(k_.head + k_.count) % KeyboardState::kCapacity] = code;
  ++k_.count;
}

bool KeyQueue::Pop(std::uint8_t* code) {
  SpinLock lock(k_.lock);
  if (k_.count == 0) return false;
  *code = k_.codes[k_.head];
  k_.head = (k_.head + 1) % KeyboardState::kCapacity;
  --k_.count;
  if (k_.skip_key_ahead >= 0) --k_.skip_key_ahead;  // 0 -> -1: the skip key itself was read
  return true;
}

bool KeyQueue::PushFromHost(std::uint8_t code) {
  SpinLock lock(k_.lock, SpinLock::Bounded{});
  if (!lock.held() || !InRange(k_) || k_.count == KeyboardState::kCapacity) return false;
  k_.codes[(k_.head + k_.count) % KeyboardState::kCapacity] = code;
  ++k_.count;
  return true;
}

bool KeyQueue::PushSceneSkip(std::uint8_t code) {
  SpinLock lock(k_.lock, SpinLock::Bounded{});
  if (!lock.held() || !InRange(k_) || ByteOf(k_.scene_running) != 1) return false;
  if (ByteOf(k_.scene_skip_given) != 0) return true;
  for (std::uint32_t i = 0; i < k_.count; ++i)
    if (k_.codes[(k_.head + i) % KeyboardState::kCapacity] == code) {
      k_.scene_skip_given = true;
      return true;
    }
  if (k_.count == KeyboardState::kCapacity) return false;
  k_.skip_key_ahead = static_cast<std::int32_t>(k_.count);
  k_.codes[(k_.head + k_.count) % KeyboardState::kCapacity] = code;
  ++k_.count;
  k_.scene_skip_given = true;
  return true;
}

void KeyQueue::SceneChanged(bool running) {
  SpinLock lock(k_.lock);
  if (k_.skip_key_ahead >= 0) {
    // Close the gap the unread skip key leaves; keys behind it keep their order.
    constexpr std::uint32_t n = KeyboardState::kCapacity;
    for (std::uint32_t i = static_cast<std::uint32_t>(k_.skip_key_ahead); i + 1 < k_.count; ++i)
      k_.codes[(k_.head + i) % n] = k_.codes[(k_.head + i + 1) % n];
    --k_.count;
  }
  k_.skip_key_ahead = -1;
  k_.scene_skip_given = false;
  k_.scene_running = running;
}

bool KeyQueue::Queued() const {
  SpinLock lock(k_.lock);
  return k_.count > 0;
}

bool SkipKeyDue(Machine& pc) {
  KeyboardState& k = pc.state().keyboard;
  return pc.link().skipping.load(std::memory_order_relaxed) && k.scene_running && !k.scene_skip_given &&
         !KeyQueue(k).Queued();
}

bool SceneBeginEndsRunUp(Machine& pc, const char* name) {
  MachineState& s = pc.state();
  HostLink& link = pc.link();
  const bool start_pending = s.config.start_scene[0] && !link.start_settled.load(std::memory_order_relaxed);
  // Without a skip or a --scene still ahead there is nothing to take (and no lock): every seen run.
  if (!link.skipping.load(std::memory_order_acquire) && !start_pending) return false;
  SpinLock lock(link.skip_lock);
  if (!link.unseen.load(std::memory_order_relaxed)) return false;
  // A jump's scene first, else --scene's; then the begins still to pass.
  const bool jump = link.skip_target[0] != 0;
  if (jump || start_pending) {
    if (strcasecmp(name, jump ? link.skip_target : s.config.start_scene) != 0) return false;
    if (jump)
      link.skip_target[0] = 0;
    else
      link.start_settled.store(true, std::memory_order_relaxed);
  } else if (link.skip_begins.load(std::memory_order_relaxed) > 0) {
    link.skip_begins.fetch_sub(1, std::memory_order_relaxed);
  }
  if (link.skip_begins.load(std::memory_order_relaxed) > 0) return false;
  link.skipping.store(false, std::memory_order_relaxed);
  link.skip_since_ns.store(-1, std::memory_order_relaxed);
  pc.ShowFromHere();
  return true;
}

}  // namespace pc
