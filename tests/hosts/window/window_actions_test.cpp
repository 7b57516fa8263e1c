// The window's own keys as a state machine, without SDL: key sequences in,
// the state, the requests and the notice line out.
#include "hosts/window/window_actions.h"

#include "hosts/launch/scene_list.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace hosts {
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
      {"Page Down", false, false, false, 100, "", kNextScene},
      {"Page Down, Page Down*", false, false, false, 100, "", kNoRequest},  // a held key is one press
      {"F1", false, false, false, 100, "", kShowPanel},
      {"F3", false, false, false, 100, "", kShowPanel | kFetchScenes},
      {"F3, F3", false, false, false, 100, "", kShowPanel},
      {"F3, F3, F3", false, false, false, 100, "", kShowPanel},  // the list is asked for once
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
  EXPECT_EQ(Play(actions, "F1", &now), kShowPanel);
  EXPECT_TRUE(actions.state().key_list_shown);
  EXPECT_EQ(actions.PanelLines().size(), KeyListLines().size());
  EXPECT_EQ(Play(actions, "F1*, F1", &now), kShowPanel);
  EXPECT_FALSE(actions.state().key_list_shown);
  EXPECT_TRUE(actions.PanelLines().empty());
  // One panel at a time: the scene menu takes the key list's place and back.
  Play(actions, "F1, F3", &now);
  EXPECT_FALSE(actions.state().key_list_shown);
  EXPECT_TRUE(actions.state().scene_menu_shown);
  Play(actions, "F1", &now);
  EXPECT_TRUE(actions.state().key_list_shown);
  EXPECT_FALSE(actions.state().scene_menu_shown);
}

TEST(WindowActions, WithoutASoundCardTheSoundKeysSaySo) {
  for (const char* keys : {"F8", "F8, F8", "F9", "F10"}) {
    WindowActions actions;
    actions.SetSoundDevice(false);
    std::int64_t now = 0;
    Play(actions, keys, &now);
    EXPECT_EQ(actions.NoticeText(now), "no sound device") << keys;
  }
}

// Page Down's notice and F12's come when the machine and the writer say so, not on the key.
TEST(WindowActions, NoticesOfWhatTheWindowCarriedOut) {
  WindowActions actions;
  std::int64_t now = 0;
  Play(actions, "Page Down", &now);
  EXPECT_EQ(actions.NoticeText(now), "");
  actions.NextScene(1, now);
  EXPECT_EQ(actions.NoticeText(now + 1999 * kMs), "next scene");
  EXPECT_EQ(actions.NoticeText(now + 2000 * kMs), "");
  actions.NextScene(3, now);
  EXPECT_EQ(actions.NoticeText(now), "next scene (3 to go)");
  actions.NextScene(0, now + 5000 * kMs);  // refused: the show is ending
  EXPECT_EQ(actions.NoticeText(now + 5000 * kMs), "");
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

TEST(WindowActions, TheNoticeOfAnUnseenRunSaysWhereItHeadsAndHowFarItIs) {
  struct Case {
    SceneSkipProgress skip;
    std::string text;
  };
  const Case cases[] = {
      {{true, "DragonScroll", 1, "BootScreen", 12.34}, "to DragonScroll ...   passing BootScreen   12.3 s"},
      {{true, "DragonScroll", 3, "", 0.0}, "to DragonScroll, then 2 on ...   0.0 s"},  // Page Down after a jump
      {{true, "", 1, "LogoSpin", 2.0}, "next scene ...   passing LogoSpin   2.0 s"},
      {{true, "", 3, "LogoSpin", 2.05}, "next scene (3 to go) ...   passing LogoSpin   2.0 s"},
  };
  for (const Case& c : cases) EXPECT_EQ(SkipNoticeText(c.skip), c.text);
}

// The notice follows the unseen run and stays over the last picture until
// the next frame comes; a key's notice given during the run goes over it.
TEST(WindowActions, TheSkipNoticeLastsUntilTheScenesFirstFrame) {
  WindowActions actions;
  std::int64_t now = 0;
  Play(actions, "Page Down", &now);
  actions.NextScene(2, now);
  const SceneSkipProgress running{true, "", 2, "BootScreen", 1.0};
  actions.WatchSkip(running, 500 * kMs, now);
  EXPECT_EQ(actions.NoticeText(now), "next scene (2 to go) ...   passing BootScreen   1.0 s");
  actions.WatchSkip({true, "", 1, "LogoSpin", 3.5}, 500 * kMs, now + 20 * kMs);
  EXPECT_EQ(actions.NoticeText(now + 20 * kMs), "next scene ...   passing LogoSpin   3.5 s");
  Play(actions, "+30, F9", &now);
  EXPECT_EQ(actions.NoticeText(now), "volume 90%");
  EXPECT_EQ(actions.NoticeText(now + 2000 * kMs), "next scene ...   passing LogoSpin   3.5 s");
  // Done unseen, no frame yet: the notice stays; the frame takes it away, and the key's stale notice with it.
  actions.WatchSkip({}, 500 * kMs, now + 2100 * kMs);
  EXPECT_EQ(actions.NoticeText(now + 2100 * kMs), "next scene ...   passing LogoSpin   3.5 s");
  actions.WatchSkip({}, 4000 * kMs, now + 2120 * kMs);
  EXPECT_EQ(actions.NoticeText(now + 2120 * kMs), "");

  // A skip over before it was looked at: the key's own notice, its full time.
  WindowActions quick;
  now = 0;
  Play(quick, "Page Down", &now);
  quick.NextScene(1, now);
  quick.WatchSkip({}, 700 * kMs, now + 20 * kMs);
  EXPECT_EQ(quick.NoticeText(now + 1999 * kMs), "next scene");
}

// The running order as --list-scenes prints it, for the scene menu.
std::string Table() {
  const std::vector<SceneStart> scenes = {
      {"kambrel", "BootScreen", 0},          {"kambrel", "LogoSpin", 4200000000},
      {"glowdab", "Glow Dab", 9000000000},   {"kambrel", "DragonScroll", 15500000000},
      {"orblet1", "Orbs", 21000000000},      {"kambrel", "LogoSpin", 30000000000},
  };
  return SceneTable(scenes, "--seed 1 --autoplay 5");
}

TEST(WindowActions, TheSceneMenuReadsTheRunningOrder) {
  const std::vector<MenuScene> scenes = ParseSceneTable(Table());
  ASSERT_EQ(scenes.size(), 6u);
  EXPECT_EQ(scenes[2].program, "glowdab");
  EXPECT_EQ(scenes[2].name, "Glow Dab");  // a name with a space
  EXPECT_DOUBLE_EQ(scenes[3].start_s, 15.5);
  EXPECT_EQ(scenes[5].name, "LogoSpin");
  EXPECT_TRUE(ParseSceneTable("Running order (start in virtual seconds):\n    start  program   scene\n").empty());
}

// The menu's keys in a table: F3 opens it on the scene running, moves stop
// at the ends, Enter asks for a jump to the chosen scene, Esc closes it.
TEST(WindowActions, TheSceneMenuChoosesAScene) {
  struct Case {
    std::string scene;  // running when F3 is pressed
    double at_s;
    std::vector<MenuKey> keys;
    std::uint32_t last_requests;
    std::string jump;
  };
  using K = MenuKey;
  const Case cases[] = {
      {"DragonScroll", 16, {K::kEnter}, kShowPanel | kJumpScene, "DragonScroll"},
      {"DragonScroll", 16, {K::kDown, K::kEnter}, kShowPanel | kJumpScene, "Orbs"},
      {"DragonScroll", 16, {K::kUp, K::kUp, K::kEnter}, kShowPanel | kJumpScene, "LogoSpin"},
      {"DragonScroll", 16, {K::kPageDown, K::kEnter}, kShowPanel | kJumpScene, "LogoSpin"},  // stops at the end
      {"DragonScroll", 16, {K::kPageUp, K::kDown, K::kEnter}, kShowPanel | kJumpScene, "LogoSpin"},
      {"DragonScroll", 16, {K::kHome, K::kEnter}, kShowPanel | kJumpScene, "BootScreen"},
      {"BootScreen", 1, {K::kEnd, K::kUp, K::kEnter}, kShowPanel | kJumpScene, "Orbs"},
      {"LogoSpin", 31, {K::kUp, K::kEnter}, kShowPanel | kJumpScene, "Orbs"},  // its second coming
      {"LogoSpin", 5, {K::kDown, K::kEnter}, kShowPanel | kJumpScene, "Glow Dab"},
      {"", 0, {K::kDown, K::kEnter}, kShowPanel | kJumpScene, "LogoSpin"},  // before any scene: the first row
      {"DragonScroll", 16, {K::kDown, K::kClose}, kShowPanel, ""},
  };
  for (const Case& c : cases) {
    WindowActions actions;
    std::int64_t now = 0;
    actions.SetScene(c.scene, c.at_s);
    Play(actions, "F3", &now);
    actions.Scenes(Table(), "");
    std::uint32_t requests = kNoRequest;
    for (const MenuKey k : c.keys) requests = actions.Menu(k);
    EXPECT_EQ(requests, c.last_requests) << c.scene << " " << c.jump;
    EXPECT_FALSE(actions.state().scene_menu_shown) << c.jump;
    if (requests & kJumpScene) {
      EXPECT_EQ(actions.jump_target(), c.jump);
    }
  }
}

TEST(WindowActions, TheSceneMenuShowsTheOrderWithTheCurrentSceneMarked) {
  WindowActions actions;
  std::int64_t now = 0;
  actions.SetScene("DragonScroll", 16);
  Play(actions, "F3", &now);
  // Before the list: what it is waiting for; Enter does nothing yet.
  std::vector<OverlayLine> lines = actions.PanelLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().words, "finding the scenes ...");
  EXPECT_EQ(actions.Menu(MenuKey::kEnter), kNoRequest);
  EXPECT_TRUE(actions.state().scene_menu_shown);
  actions.Scenes(Table(), "");
  lines = actions.PanelLines();
  std::vector<std::string> rows;
  for (const OverlayLine& l : lines)
    if (!l.key.empty() && l.key != "F3" && l.key != "start") rows.push_back(l.key + "|" + l.words + (l.chosen ? "|*" : ""));
  EXPECT_EQ(rows, (std::vector<std::string>{"  0.0|kambrel   BootScreen", "  4.2|kambrel   LogoSpin",
                                            "  9.0|glowdab   Glow Dab", " 15.5|kambrel   DragonScroll   < now|*",
                                            " 21.0|orblet1   Orbs", " 30.0|kambrel   LogoSpin"}));
  // A list run that failed says why.
  WindowActions failed;
  Play(failed, "F3", &now);
  failed.Scenes("", "the list run ended with code 1");
  EXPECT_EQ(failed.PanelLines().back().words, "no scene list: the list run ended with code 1");
}

// A long running order scrolls: the chosen row stays on screen.
TEST(WindowActions, TheSceneMenuScrollsToTheChosenRow) {
  std::vector<SceneStart> many;
  for (int i = 0; i < 40; ++i) many.push_back({"kambrel", "Scene" + std::to_string(i), i * 1000000000LL});
  WindowActions actions;
  std::int64_t now = 0;
  actions.SetScene("Scene0", 0);
  Play(actions, "F3", &now);
  actions.Scenes(SceneTable(many, "x"), "");
  auto chosen_shown = [&](const std::string& name) {
    int rows = 0;
    bool shown = false;
    for (const OverlayLine& l : actions.PanelLines()) {
      rows += l.key.size() && l.key != "F3" && l.key != "start";
      shown |= l.chosen && l.words.find(name) != std::string::npos;
    }
    EXPECT_LE(rows, SceneMenu::kRows);
    return shown;
  };
  EXPECT_TRUE(chosen_shown("Scene0"));
  for (int i = 0; i < 30; ++i) actions.Menu(MenuKey::kDown);
  EXPECT_TRUE(chosen_shown("Scene30"));
  actions.Menu(MenuKey::kEnd);
  EXPECT_TRUE(chosen_shown("Scene39"));
  EXPECT_EQ(actions.PanelLines().back().words, "");
  EXPECT_EQ(actions.PanelLines()[1].words, "... " + std::to_string(40 - SceneMenu::kRows) + " more");
}

}  // namespace
}  // namespace hosts
