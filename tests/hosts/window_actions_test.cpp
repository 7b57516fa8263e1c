// The window's own keys as a state machine, without SDL: key sequences in,
// the state, the requests and the notice line out.
#include "hosts/window/window_actions.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace platform {
namespace {

constexpr std::int64_t kMs = 1000000;

// Plays `keys` into `actions` from `*now` on, comma-separated: a key's name
// as the key list gives it ("F8", "Page Down"), "F9*" for a held key's
// repeat, "^F7 held" for a key let go, "blur" for focus lost, "+N" for N ms
// passing. Returns the requests of the last input.
std::uint32_t Play(WindowActions& actions, const std::string& keys, std::int64_t* now) {
  std::istringstream in(keys);
  std::uint32_t requests = kNoRequest;
  for (std::string word; std::getline(in >> std::ws, word, ',');) {
    if (word[0] == '+') {
      *now += std::stoll(word.substr(1)) * kMs;
      continue;
    }
    if (word == "blur") {
      requests = actions.FocusLost();
      continue;
    }
    const bool up = word[0] == '^';
    const bool repeat = word.back() == '*';
    const std::string name = word.substr(up ? 1 : 0, word.size() - (up ? 1 : 0) - (repeat ? 1 : 0));
    const HostKey* key = nullptr;
    for (const HostKey& k : HostKeys())
      if (name == k.name) key = &k;
    if (!key) ADD_FAILURE() << "no host key " << name;
    if (!key) return kNoRequest;
    requests = up ? actions.Release(key->action) : actions.Press(key->action, repeat, *now);
  }
  return requests;
}

TEST(WindowActions, KeySequencesGiveTheirStateAndNotice) {
  struct Case {
    std::string keys;
    bool paused, fast_forward, muted;
    int volume;
    std::string notice;
    std::uint32_t last_requests;
  };
  const Case cases[] = {
      {"", false, false, false, 100, "", kNoRequest},
      {"F8", false, false, true, 100, "sound off (F8: on)", kHandSound},
      {"F8, F8", false, false, false, 100, "sound on, volume 100%", kHandSound},
      {"F9, F9, F8, F8", false, false, false, 80, "sound on, volume 80%", kHandSound},
      {"F8*, F9", false, false, false, 90, "volume 90%", kHandSound},  // a held F8 does nothing
      {"F10", false, false, false, 100, "volume 100%", kHandSound},
      {"F9, F9*, F9*, F9*, F9*, F9*, F9*, F9*, F9*, F9*, F9*, F9*", false, false, false, 0, "volume 0%", kHandSound},
      {"F8, F10", false, false, false, 100, "volume 100%", kHandSound},  // a volume key brings the sound back
      {"F9, F8, +1999", false, false, true, 90, "sound off (F8: on)", kHandSound},
      {"F9, F8, +2000", false, false, true, 90, "", kHandSound},
      {"F5", true, false, false, 100, "paused   F5: go on   F6: one frame", kHandPause},
      {"Pause, F5", false, false, false, 100, "", kHandPause},
      {"F5*", false, false, false, 100, "", kNoRequest},
      {"F6", true, false, false, 100, "paused   F5: go on   F6: one frame", kHandPause},
      {"F6, F6", true, false, false, 100, "paused   F5: go on   F6: one frame", kStepFrame},
      {"F5, F8", true, false, true, 100, "sound off (F8: on)", kHandSound},
      {"F5, F8, +2500", true, false, true, 100, "paused   F5: go on   F6: one frame", kHandSound},
      {"F7 held", false, true, false, 100, "fast forward", kHandPacing},
      {"F7 held, F7 held*", false, true, false, 100, "fast forward", kNoRequest},
      {"F7 held, ^F7 held", false, false, false, 100, "", kHandPacing},
      {"F7 held, blur", false, false, false, 100, "", kHandPacing},
      {"blur, ^F7 held", false, false, false, 100, "", kNoRequest},
      {"F5, F7 held", true, true, false, 100, "fast forward", kHandPacing},
      {"F7 held, ^F8", false, true, false, 100, "fast forward", kNoRequest},
      {"F2", false, false, false, 100, "", kToggleXray},
      {"F11", false, false, false, 100, "", kToggleFullscreen},
      {"Alt+Enter", false, false, false, 100, "", kToggleFullscreen},
      {"F12", false, false, false, 100, "", kScreenshot},
      {"Page Up", false, false, false, 100, "", kRestartScene},
      {"Page Down", false, false, false, 100, "", kSkipScene},
      {"F1", false, false, false, 100, "", kShowKeyList},
  };
  for (const Case& c : cases) {
    WindowActions actions;
    std::int64_t now = 0;
    const std::uint32_t requests = Play(actions, c.keys, &now);
    const WindowState& s = actions.state();
    EXPECT_EQ(s.paused, c.paused) << c.keys;
    EXPECT_EQ(s.fast_forward, c.fast_forward) << c.keys;
    EXPECT_EQ(s.muted, c.muted) << c.keys;
    EXPECT_EQ(s.volume, c.volume) << c.keys;
    EXPECT_EQ(actions.NoticeText(now), c.notice) << c.keys;
    EXPECT_EQ(requests, c.last_requests) << c.keys;
  }
}

TEST(WindowActions, F1ShowsAndHidesTheKeyList) {
  WindowActions actions;
  std::int64_t now = 0;
  EXPECT_EQ(Play(actions, "F1", &now), kShowKeyList);
  EXPECT_TRUE(actions.state().key_list_shown);
  EXPECT_EQ(Play(actions, "F1*, F1", &now), kShowKeyList);
  EXPECT_FALSE(actions.state().key_list_shown);
}

// Page Down's notice and F12's come when the machine and the writer say so, not on the key.
TEST(WindowActions, NoticesOfWhatTheWindowCarriedOut) {
  WindowActions actions;
  std::int64_t now = 0;
  Play(actions, "Page Down", &now);
  EXPECT_EQ(actions.NoticeText(now), "");
  actions.SceneSkipped(now);
  EXPECT_EQ(actions.NoticeText(now + 1999 * kMs), "next scene");
  EXPECT_EQ(actions.NoticeText(now + 2000 * kMs), "");
  actions.ScreenshotSaved("kambrel-Scene-0001.png", now);
  EXPECT_EQ(actions.NoticeText(now + 2999 * kMs), "saved kambrel-Scene-0001.png");
  EXPECT_EQ(actions.NoticeText(now + 3000 * kMs), "");
}

TEST(WindowActions, AHintOnceAWaitForAKeyHasLastedTwentyVirtualSeconds) {
  constexpr std::int64_t kS = 1000 * kMs;
  constexpr char kHint[] = "Esc: next scene   F1: keys";
  struct Case {
    KeyWait wait;
    bool hint;
  };
  const Case cases[] = {
      {{5 * kS, 24 * kS, 25 * kS}, true},
      {{5 * kS, 24 * kS, 25 * kS - 1}, false},  // not yet 20 s
      {{-1, 24 * kS, 30 * kS}, false},          // no wait
      {{5 * kS, 4 * kS, 25 * kS}, false},       // no look for a key since the wait began
      {{5 * kS, 24 * kS, 25 * kS + 1}, false},  // no look for a key in the last second
      {{5 * kS, 25 * kS, 26 * kS}, true},
  };
  for (const Case& c : cases) {
    WindowActions actions;
    actions.Watch(c.wait, 0);
    EXPECT_EQ(actions.NoticeText(0), c.hint ? kHint : "") << c.wait.since_ns << " " << c.wait.frame_ns;
  }

  // Once a wait; eight seconds on screen; a new wait gets its own.
  WindowActions actions;
  actions.Watch({5 * kS, 24 * kS, 25 * kS}, 0);
  actions.Watch({5 * kS, 30 * kS, 30 * kS}, 8000 * kMs);
  EXPECT_EQ(actions.NoticeText(8000 * kMs - 1), kHint);
  EXPECT_EQ(actions.NoticeText(8000 * kMs), "");
  actions.Watch({40 * kS, 60 * kS, 60 * kS}, 9000 * kMs);
  EXPECT_EQ(actions.NoticeText(9000 * kMs), kHint);
}

}  // namespace
}  // namespace platform
