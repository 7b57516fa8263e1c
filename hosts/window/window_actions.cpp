#include "hosts/window/window_actions.h"

#include <algorithm>

namespace platform {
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
      return kShowKeyList;
    case HostAction::kXrayPanel: return kToggleXray;
    case HostAction::kRestartScene: return kRestartScene;
    case HostAction::kPause:
      state_.paused = !state_.paused;
      return kHandPause;
    case HostAction::kFrameStep:
      if (state_.paused) return kStepFrame;
      state_.paused = true;
      return kHandPause;
    case HostAction::kFastForward: return SetFastForward(true);
    case HostAction::kMute:
      state_.muted = !state_.muted;
      Notify(state_.muted ? "sound off (F8: on)" : "sound on, volume " + std::to_string(state_.volume) + "%", now_ns);
      return kHandSound;
    case HostAction::kVolumeDown:
    case HostAction::kVolumeUp: {
      const int step = action == HostAction::kVolumeUp ? kVolumeStep : -kVolumeStep;
      state_.volume = std::clamp(state_.volume + step, 0, 100);
      state_.muted = false;
      Notify("volume " + std::to_string(state_.volume) + "%", now_ns);
      return kHandSound;
    }
    case HostAction::kNextScene: return kSkipScene;
    case HostAction::kFullscreen: return kToggleFullscreen;
    case HostAction::kScreenshot: return kScreenshot;
  }
  return kNoRequest;
}

std::uint32_t WindowActions::Release(HostAction action) {
  return action == HostAction::kFastForward ? SetFastForward(false) : kNoRequest;
}

std::uint32_t WindowActions::FocusLost() { return SetFastForward(false); }

std::uint32_t WindowActions::SetFastForward(bool on) {
  if (on == state_.fast_forward) return kNoRequest;
  state_.fast_forward = on;
  return kHandPacing;
}

void WindowActions::SceneSkipped(std::int64_t now_ns) { Notify("next scene", now_ns); }

void WindowActions::ScreenshotSaved(const std::string& file_name, std::int64_t now_ns) {
  Notify("saved " + file_name, now_ns, kSavedMs);
}

void WindowActions::Watch(const KeyWait& wait, std::int64_t now_ns) {
  const std::int64_t since = wait.since_ns;
  if (since < 0 || since == hint_given_for_ || wait.frame_ns - since < kHintAfterNs) return;
  if (wait.empty_poll_ns < since || wait.frame_ns - wait.empty_poll_ns > 1000000000) return;  // not looking now
  hint_given_for_ = since;
  Notify(kHint, now_ns, kHintMs);
}

std::string WindowActions::NoticeText(std::int64_t now_ns) const {
  if (now_ns < notice_until_ns_) return notice_;
  if (state_.fast_forward) return "fast forward";
  if (state_.paused) return "paused   F5: go on   F6: one frame";
  return "";
}

void WindowActions::Notify(const std::string& text, std::int64_t now_ns, std::int64_t ms) {
  notice_ = text;
  notice_until_ns_ = now_ns + ms * 1000000;
}

}  // namespace platform
