// The BIOS keyboard buffer in the shared machine: DOS character codes, first
// in, first out. The running program pops (dos/keyboard.cpp); the machine's
// key script and the autoplay push. The host thread pushes through the same
// lock. Holds up to KeyboardState::kCapacity codes; more are dropped.
//
// Page Down in the window hands the running scene one key (PushSceneSkip):
// at most one a scene, and one still unread when the scene changes is taken
// back (SceneChanged), so it can never skip the scene after.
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

  // Host side (these two): the buffer may hold anything a child wrote, and
  // its lock may be held by a child that stopped; then nothing is queued.
  bool PushFromHost(std::uint8_t code);  // false when dropped
  // Queues `code` for the running scene unless it already had
  // one or no scene runs; an identical code already queued serves. Returns
  // whether the scene has its key now.
  bool PushSceneSkip(std::uint8_t code);
  // Program side, when a scene begins (`running`) or ends.
  void SceneChanged(bool running);

 private:
  KeyboardState& k_;
};

}  // namespace platform
