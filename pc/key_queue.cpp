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
  return true;
}

bool KeyQueue::Queued() const {
  SpinLock lock(k_.lock);
  return k_.count > 0;
}

}  // namespace platform
