/*
 * Turns host key presses, releases, focus loss and the machine's answers into WindowState changes,
 * notices and request bits. Press and Menu return the bits the window carries out, while the
 * answer methods (NextScene, Jumped, Scenes, ScreenshotSaved/Failed) only set the notice or the
 * menu. NoticeText chooses between the timed notice kept by Notify, the skip notice kept by
 * WatchSkip and the standing state, comparing their start times. Menu sets jump_target_ and Jumped
 * reads it back, so Jumped's notice names the scene chosen last.
 */
#include "hosts/window/window_actions.h"

#include <algorithm>
#include <cstdio>

namespace hosts {
namespace {

constexpr char kHint[] = "Esc: next scene   F1: keys";

}  // namespace

std::uint32_t WindowActions::Press(HostAction action, bool repeat, std::int64_t now_ns) {
  // A held key repeats only the volume: a held F5 would pause and go on by turns.
  const bool repeats = action == HostAction::kVolumeDown || action == HostAction::kVolumeUp;
  if (repeat && !repeats) return kNoRequest;
  switch (action) {
    case HostAction::kKeyList:
      state_.key_list_shown = !state_.key_list_shown;
      // The key list and the scene menu never show together: showing one hides the other.
      state_.scene_menu_shown = false;
      menu_.Close();
      return kShowPanel;
    case HostAction::kSceneMenu:
      // A second press of the menu key closes the menu as Esc would, through Menu.
      if (state_.scene_menu_shown) return Menu(MenuKey::kClose);
      state_.scene_menu_shown = true;
      state_.key_list_shown = false;
      menu_.Open(scene_, scene_at_s_);
      // The scene list is requested only on the first opening; later openings reuse what Scenes
      // delivered.
      if (scenes_asked_) return kShowPanel;
      scenes_asked_ = true;
      return kShowPanel | kFetchScenes;
    case HostAction::kXrayPanel: return kToggleXray;
    case HostAction::kRestartScene: return kRestartScene;
    case HostAction::kPause:
      state_.paused = !state_.paused;
      return kHandPause;
    case HostAction::kFrameStep:
      // F6 while running only pauses; a frame is stepped only once paused.
      if (state_.paused) return kStepFrame;
      state_.paused = true;
      return kHandPause;
    case HostAction::kFastForward: return SetFastForward(true);
    case HostAction::kMute:
      state_.muted = !state_.muted;
      // Without a sound device the mute flag still flips and kHandSound still goes out; only the
      // notice differs.
      if (!sound_device_) {
        Notify("no sound device", now_ns);
        return kHandSound;
      }
      Notify(state_.muted ? "sound off (F8: on)" : "sound on, volume " + std::to_string(state_.volume) + "%", now_ns);
      return kHandSound;
    case HostAction::kVolumeDown:
    case HostAction::kVolumeUp: {
      const int step = action == HostAction::kVolumeUp ? kVolumeStep : -kVolumeStep;
      // Clamped to 0..100: at 100, a step up gives 110, which clamps to 100. Any volume key also
      // unmutes.
      state_.volume = std::clamp(state_.volume + step, 0, 100);
      state_.muted = false;
      Notify(sound_device_ ? "volume " + std::to_string(state_.volume) + "%" : "no sound device", now_ns);
      return kHandSound;
    }
    case HostAction::kNextScene: return kNextScene;
    case HostAction::kFullscreen: return kToggleFullscreen;
    case HostAction::kScreenshot: return kScreenshot;
  }
  return kNoRequest;
}

std::uint32_t WindowActions::Resume(bool paused, bool muted, int volume) {
  state_.paused = paused;
  state_.muted = muted;
  state_.volume = std::clamp(volume, 0, 100);
  // Both bits go out so the new window hands the restored pause and sound state on at once.
  return kHandPause | kHandSound;
}

std::uint32_t WindowActions::Release(HostAction action) {
  return action == HostAction::kFastForward ? SetFastForward(false) : kNoRequest;
}

std::uint32_t WindowActions::FocusLost() { return SetFastForward(false); }

std::uint32_t WindowActions::SetFastForward(bool on) {
  // An unchanged state returns no request, so a release after FocusLost has already cleared fast
  // forward does nothing.
  if (on == state_.fast_forward) return kNoRequest;
  state_.fast_forward = on;
  return kHandPacing;
}

std::uint32_t WindowActions::Menu(MenuKey key) {
  if (!state_.scene_menu_shown) return kNoRequest;
  if (key == MenuKey::kClose || key == MenuKey::kEnter) {
    // Esc clears jump_target_; Enter takes the menu's current choice.
    jump_target_ = key == MenuKey::kEnter ? menu_.Chosen() : "";
    if (key == MenuKey::kEnter && jump_target_.empty()) return kNoRequest;  // the list is not there yet
    state_.scene_menu_shown = false;
    menu_.Close();
    // kJumpScene goes out only when a target was chosen.
    return kShowPanel | (jump_target_.empty() ? kNoRequest : kJumpScene);
  }
  menu_.Move(key);
  return kShowPanel;
}

void WindowActions::SetScene(const std::string& scene, double virtual_s) {
  scene_ = scene;
  scene_at_s_ = virtual_s;
}

void WindowActions::Scenes(const std::string& table, const std::string& failure) {
  menu_.SetFailure(failure);
  menu_.SetScenes(ParseSceneTable(table));
}

void WindowActions::NextScene(int scenes_to_go, std::int64_t now_ns) {
  if (scenes_to_go <= 0) return;  // the show is ending
  Notify(scenes_to_go == 1 ? "next scene" : "next scene (" + std::to_string(scenes_to_go) + " to go)", now_ns);
}

void WindowActions::Jumped(SceneJump jump, std::int64_t now_ns) {
  switch (jump) {
    case SceneJump::kForward: Notify("to " + jump_target_, now_ns); break;
    case SceneJump::kBackward: Notify("back to " + jump_target_, now_ns); break;
    case SceneJump::kRefused: Notify("cannot go to " + jump_target_ + " now", now_ns); break;
  }
}

void WindowActions::WatchSkip(const SceneSkipProgress& skip, std::int64_t frame_ns, std::int64_t now_ns) {
  if (skip.active) {
    // skip_since_ns_ takes the wall time only on the first active call of a skip.
    if (skip_notice_.empty()) skip_since_ns_ = now_ns;
    skip_notice_ = SkipNoticeText(skip);
    skip_frame_ns_ = frame_ns;
    return;
  }
  // Held over the last picture until the scene's first frame replaces it.
  if (skip_notice_.empty() || frame_ns == skip_frame_ns_) return;
  skip_notice_.clear();
  if (notice_since_ns_ <= skip_since_ns_) notice_until_ns_ = 0;  // the key's notice said what the skip did
}

std::string SkipNoticeText(const SceneSkipProgress& skip) {
  std::string text;
  // on counts scenes beyond the heading: scenes_to_go 3 with heading X gives "to X, then 2 on";
  // with no heading, 3 gives "next scene (3 to go)".
  const int on = skip.scenes_to_go - (skip.heading.empty() ? 0 : 1);
  if (!skip.heading.empty())
    text = "to " + skip.heading + (on > 0 ? ", then " + std::to_string(on) + " on" : "");
  else
    text = on > 1 ? "next scene (" + std::to_string(on) + " to go)" : "next scene";
  text += " ...";
  if (!skip.passing.empty()) text += "   passing " + skip.passing;
  char seconds[32];
  // One decimal: virtual_s 12.34 gives "   12.3 s".
  std::snprintf(seconds, sizeof seconds, "   %.1f s", skip.virtual_s);
  return text + seconds;
}

void WindowActions::ScreenshotSaved(const std::string& file_name, std::int64_t now_ns) {
  Notify("saved " + file_name, now_ns, kSavedMs);
}

void WindowActions::ScreenshotFailed(const std::string& reason, std::int64_t now_ns) {
  Notify("screenshot not saved: " + reason, now_ns, kSavedMs);
}

void WindowActions::Watch(const KeyWait& wait, std::int64_t now_ns) {
  const std::int64_t since = wait.since_ns;
  // Nothing for no wait (since < 0), a wait already hinted, or one shorter than kHintAfterNs of
  // virtual time.
  if (since < 0 || since == hint_given_for_ || wait.frame_ns - since < kHintAfterNs) return;
  // The last empty poll must belong to this wait and lie within one virtual second of the newest
  // frame.
  if (wait.empty_poll_ns < since || wait.frame_ns - wait.empty_poll_ns > 1000000000) return;  // not looking now
  // Keyed by the wait's start, so each wait gets the hint once.
  hint_given_for_ = since;
  Notify(kHint, now_ns, kHintMs);
}

std::string WindowActions::NoticeText(std::int64_t now_ns) const {
  // A notice of a key pressed since the skip began goes over the skip's.
  const bool fresh = now_ns < notice_until_ns_;
  // Example: a skip began at wall 5 s and F8 came at 6 s, so F8's notice shows over the skip's
  // until it expires; a notice from 4 s would not.
  if (fresh && (skip_notice_.empty() || notice_since_ns_ > skip_since_ns_)) return notice_;
  if (!skip_notice_.empty()) return skip_notice_;
  if (fresh) return notice_;
  // Standing states show only when no notice or skip is current, and fast forward wins over
  // paused.
  if (state_.fast_forward) return "fast forward";
  if (state_.paused) return "paused   F5: go on   F6: one frame";
  return "";
}

std::vector<OverlayLine> WindowActions::PanelLines() const {
  // An open menu takes the panel's place entirely, key list or not.
  if (state_.scene_menu_shown) return menu_.Lines();
  std::vector<OverlayLine> lines;
  if (state_.key_list_shown)
    for (const KeyListLine& l : KeyListLines()) lines.push_back({l.keys, l.words});
  return lines;
}

void WindowActions::Notify(const std::string& text, std::int64_t now_ns, std::int64_t ms) {
  notice_ = text;
  notice_since_ns_ = now_ns;
  // ms becomes ns; the notice lasts while now_ns < notice_until_ns_.
  notice_until_ns_ = now_ns + ms * 1000000;
}

}  // namespace hosts
