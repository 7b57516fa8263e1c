/*
 * A fixed table maps the window's keys to host actions and to the words of the F1 key list, and
 * both lookups and the list read straight from it. FindHostKey takes the first entry that matches,
 * and the list joins neighbouring entries of one action.
 */
#include "hosts/window/host_keys.h"

#include <SDL_keyboard.h>

namespace hosts {
namespace {

// Entries of one action stay together: the key list joins them on one line.
constexpr HostKey kHostKeys[] = {
    {SDLK_F1, false, HostAction::kKeyList, "F1", "show or hide these keys"},
    {SDLK_F2, false, HostAction::kXrayPanel, "F2", "x-ray panel"},
    {SDLK_F3, false, HostAction::kSceneMenu, "F3", "scene menu: jump to a scene"},
    {SDLK_PAUSE, false, HostAction::kPause, "Pause", "pause or resume"},
    {SDLK_F5, false, HostAction::kPause, "F5", "pause or resume"},
    {SDLK_F6, false, HostAction::kFrameStep, "F6", "one frame on (paused)"},
    {SDLK_F7, false, HostAction::kFastForward, "F7 held", "fast forward, silent"},
    {SDLK_F8, false, HostAction::kMute, "F8", "sound off or on"},
    {SDLK_F9, false, HostAction::kVolumeDown, "F9", "volume down"},
    {SDLK_F10, false, HostAction::kVolumeUp, "F10", "volume up"},
    {SDLK_PAGEDOWN, false, HostAction::kNextScene, "Page Down", "next scene"},
    {SDLK_PAGEUP, false, HostAction::kRestartScene, "Page Up", "restart the scene"},
    {SDLK_F11, false, HostAction::kFullscreen, "F11", "full screen or window"},
    {SDLK_RETURN, true, HostAction::kFullscreen, "Alt+Enter", "full screen or window"},
    {SDLK_F12, false, HostAction::kScreenshot, "F12", "screenshot"},
};

}  // namespace

std::span<const HostKey> HostKeys() { return kHostKeys; }

const HostKey* FindHostKey(int sdl_keycode, int sdl_mod) {
  for (const HostKey& k : kHostKeys)
    if (k.key == sdl_keycode && (!k.alt || (sdl_mod & KMOD_ALT))) return &k;
  return nullptr;
}

std::vector<KeyListLine> KeyListLines() {
  std::vector<KeyListLine> lines;
  const HostKey* previous = nullptr;
  for (const HostKey& k : kHostKeys) {
    // Only neighbouring entries merge: Pause then F5 give the one line "Pause, F5"; entries of an
    // action set apart would make two lines.
    if (previous && previous->action == k.action)
      lines.back().keys += std::string(", ") + k.name;
    else
      lines.push_back({k.name, k.words});
    previous = &k;
  }
  return lines;
}

}  // namespace hosts
