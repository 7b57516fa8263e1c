#include "pc/key_queue.h"

namespace platform {
namespace {

class SpinLock {
 public:
  explicit SpinLock(std::atomic_flag& f) : f_(f) {
    while (f_.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~SpinLock() { f_.clear(std::memory_order_release); }

 private:
  std::atomic_flag& f_;
};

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

bool KeyQueue::PushSceneSkip(std::uint8_t code) {
  SpinLock lock(k_.lock);
  if (!k_.scene_running) return false;
  if (k_.scene_skip_given) return true;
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

}  // namespace platform
