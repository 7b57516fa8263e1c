// The window's own keys as a state machine, apart from SDL and the machine:
// host actions, their key-ups, focus loss and the clock go in; the state
// (paused, muted, volume, the notice line, ...) and requests for the window
// to carry out come out. The window host (window_host.cpp) feeds it and
// carries the requests out; the tests drive it with key sequences alone.
//
// A new action: a HostAction (host_keys.h), a case in Press, and where it
// needs the window or the machine, a request bit that the window handles.
//
// The notice while the show runs unseen to a scene (Page Down, the scene
// menu, --scene's run-up): SkipNoticeText.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/launch/scene_restart.h"
#include "hosts/window/host_keys.h"
#include "hosts/window/scene_menu.h"

namespace hosts {

// What the window does after an input, as bits; the state says with what.
enum WindowRequest : std::uint32_t {
  kNoRequest = 0,
  kShowPanel = 1u << 0,         // the panel changed: PanelLines() (the key list, the scene menu or none)
  kHandPause = 1u << 1,         // the machine pauses or goes on: state().paused
  kStepFrame = 1u << 2,         // paused: one more frame
  kHandPacing = 1u << 3,        // the machine runs unpaced or paced: state().fast_forward
  kHandSound = 1u << 4,         // the frames' sound takes state().muted and volume
  kToggleXray = 1u << 5,
  kRestartScene = 1u << 6,
  kNextScene = 1u << 7,         // one scene on (RequestNextScene); NextScene() with its answer
  kToggleFullscreen = 1u << 8,
  kScreenshot = 1u << 9,        // ScreenshotSaved() once it is written
  kFetchScenes = 1u << 10,      // the scene menu wants the running order: Scenes() once it is there
  kJumpScene = 1u << 11,        // to jump_target() (RequestSceneJump); Jumped() with the answer
};

struct WindowState {
  bool key_list_shown = false;
  bool scene_menu_shown = false;  // keys go to the menu (Menu()), not the program
  bool paused = false;
  bool fast_forward = false;  // while its key is held
  bool muted = false;
  int volume = 100;           // percent
};

// What the machine says of a scene's wait for a key (virtual ns; -1: none).
struct KeyWait {
  std::int64_t since_ns = -1;      // the scene began to wait for a key
  std::int64_t empty_poll_ns = -1; // it last looked and found none
  std::int64_t frame_ns = -1;      // the newest frame's time
};

// "to DragonScroll ...   passing Boot   12.3 s": where an unseen run is
// heading, the scene it is passing and the virtual time it has run.
std::string SkipNoticeText(const SceneSkipProgress& skip);

class WindowActions {
 public:
  static constexpr int kVolumeStep = 10;                     // percent
  static constexpr std::int64_t kNoticeMs = 2000;            // a notice's time on screen
  static constexpr std::int64_t kHintAfterNs = 20000000000;  // virtual: a key wait before the hint
  static constexpr std::int64_t kHintMs = 8000;
  static constexpr std::int64_t kSavedMs = 3000;

  // A host key pressed at `now_ns` (CLOCK_MONOTONIC); `repeat`: held down.
  std::uint32_t Press(HostAction action, bool repeat, std::int64_t now_ns);
  // A host key let go.
  std::uint32_t Release(HostAction action);
  // The window lost the keyboard: a held key's key-up goes elsewhere.
  std::uint32_t FocusLost();

  // A key while the scene menu is open (Esc: kClose, Enter: kEnter).
  std::uint32_t Menu(MenuKey key);
  // The scene running, for the menu's mark; at its begin (virtual seconds).
  void SetScene(const std::string& scene, double virtual_s);
  // A restarted show's window: paused, muted and the volume as the last one left them.
  std::uint32_t Resume(bool paused, bool muted, int volume);
  // Whether the window has a sound card: F8, F9 and F10 say so when not.
  void SetSoundDevice(bool present) { sound_device_ = present; }

  // What the machine and the window answered to a request.
  void NextScene(int scenes_to_go, std::int64_t now_ns);  // RequestNextScene's answer
  void Jumped(SceneJump jump, std::int64_t now_ns);
  void Scenes(const std::string& table, const std::string& failure);  // --list-scenes' output
  void ScreenshotSaved(const std::string& file_name, std::int64_t now_ns);
  void ScreenshotFailed(const std::string& reason, std::int64_t now_ns);
  // Looked at often: while the show runs unseen towards a scene, the notice
  // line follows it, until the first frame after (`frame_ns`: the newest
  // frame's virtual time) is on screen.
  void WatchSkip(const SceneSkipProgress& skip, std::int64_t frame_ns, std::int64_t now_ns);
  // Looked at often: a scene that has looked for a key for 20 virtual
  // seconds and found none gets a hint, once a wait.
  void Watch(const KeyWait& wait, std::int64_t now_ns);

  const WindowState& state() const { return state_; }
  // What the notice line says at `now_ns`: the latest notice while it
  // lasts, else what stays true (fast forward, paused); "" for nothing.
  std::string NoticeText(std::int64_t now_ns) const;
  // What the panel shows: the scene menu, the key list or nothing.
  std::vector<OverlayLine> PanelLines() const;
  const std::string& jump_target() const { return jump_target_; }

 private:
  std::uint32_t SetFastForward(bool on);
  void Notify(const std::string& text, std::int64_t now_ns, std::int64_t ms = kNoticeMs);

  WindowState state_;
  std::string notice_;
  std::int64_t notice_since_ns_ = 0;
  std::int64_t notice_until_ns_ = 0;
  std::string skip_notice_;            // "" while nothing runs unseen
  std::int64_t skip_since_ns_ = 0;     // it began (wall)
  std::int64_t skip_frame_ns_ = -1;    // the newest frame while it ran
  bool sound_device_ = true;
  SceneMenu menu_;
  bool scenes_asked_ = false;
  std::string scene_;
  double scene_at_s_ = 0;
  std::string jump_target_;
  std::int64_t hint_given_for_ = -1;  // the key wait (its virtual start) the hint was shown for
};

}  // namespace hosts
