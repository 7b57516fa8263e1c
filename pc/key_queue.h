// The BIOS keyboard buffer in the shared machine: DOS character codes, first
// in, first out. The running program pops (dos/keyboard.cpp); the machine's
// key script and the autoplay push. The host thread pushes through the same
// lock. Holds up to KeyboardState::kCapacity codes; more are dropped.
//
// A scene skip hands the running scene one key (PushSceneSkip): at most one a
// scene, and one still unread when the scene changes is taken back
// (SceneChanged), so it can never skip the scene after.
#pragma once

#include <cstdint>

#include "pc/machine_state.h"

namespace pc {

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

class Machine;

// Page Down and forward jumps, the machine's side (the host's is in
// hosts/launch/scene_restart.h). While HostLink::skipping the show runs
// unseen and unpaced; each scene on the way that looks at the keyboard gets
// one Esc at its first look (so it ends its own way), one that never looks
// is run out unseen. Scene begins are counted, not ends: a scene nested in
// another, or a stretch between two scenes, is passed like any other step.

// At a scene's begin: whether the run-up ends here, a skip's or --scene's.
// If so, the show is seen from here (pc.ShowFromHere(), under the skip lock,
// so that a press in the same moment starts a new skip and is not lost).
bool SceneBeginEndsRunUp(Machine& pc, const char* name);
// Program side, at a keyboard poll: the running scene is being skipped and
// has not had its Esc; it should be queued now.
bool SkipKeyDue(Machine& pc);

}  // namespace pc
