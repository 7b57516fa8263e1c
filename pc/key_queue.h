// The BIOS keyboard buffer in the shared machine: DOS character codes, first
// in, first out. The running program pops (dos/keyboard.cpp); the machine's
// key script and the autoplay push. The host thread pushes through the same
// lock. Holds up to KeyboardState::kCapacity codes; more are dropped.
#pragma once

#include <cstdint>

#include "pc/machine_state.h"

namespace platform {

class KeyQueue {
 public:
  explicit KeyQueue(KeyboardState& keyboard) : k_(keyboard) {}

  void Push(std::uint8_t code);  // dropped when full, as the BIOS beeps and drops it
  bool Pop(std::uint8_t* code);  // false when empty
  bool Queued() const;

 private:
  KeyboardState& k_;
};

}  // namespace platform
