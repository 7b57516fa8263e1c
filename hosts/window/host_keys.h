// The window's own keys: one table of which key does what and the words
// the key list (F1) shows for it. The window host (window_host.cpp) looks
// every key press up here first; a key found here never reaches a program.
// Keys are SDL_Keycode values, modifiers SDL_Keymod bits.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace hosts {

enum class HostAction {
  kKeyList,       // show or hide the key list
  kXrayPanel,     // the side panel (another part of the host fills it)
  kPause,         // pause or resume the show: virtual time, music and speaker
  kFrameStep,     // paused: one more frame (running: pause)
  kFastForward,   // while held: no pacing, no sound
  kMute,
  kVolumeDown,
  kVolumeUp,
  kNextScene,     // one key to the running scene
  kRestartScene,
  kFullscreen,
  kScreenshot,
  kSceneMenu,     // the running order, to jump to a scene
};

struct HostKey {
  int key;            // SDL_Keycode
  bool alt;           // only with Alt held (Alt+Enter); else any modifiers
  HostAction action;
  const char* name;   // the key as the list shows it
  const char* words;  // what it does, for the list
};

std::span<const HostKey> HostKeys();
// The entry for a key press; nullptr when the key belongs to the program.
const HostKey* FindHostKey(int sdl_keycode, int sdl_mod);

// The key list: one line an action, its keys joined ("Pause, F5").
struct KeyListLine {
  std::string keys, words;
};
std::vector<KeyListLine> KeyListLines();

}  // namespace hosts
