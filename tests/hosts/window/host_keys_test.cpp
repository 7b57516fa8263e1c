// Real keys into the machine as DOS codes.
#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "hosts/window/host_keys.h"
#include "hosts/host_support.h"
#include "pc/key_queue.h"

namespace hosts {
namespace {

// Keys that have a plain ASCII value give one code, extended keys give a zero and then a second
// code, and printable keys give none because they arrive through DosCodeForText instead.
TEST(HostKeys, DosCodesOfKeyPresses) {
  struct Case {
    SDL_Keycode key;
    int mod;
    std::vector<std::uint8_t> codes;
  };
  const std::vector<Case> cases = {
      {SDLK_ESCAPE, 0, {27}},         {SDLK_RETURN, 0, {13}},         {SDLK_KP_ENTER, 0, {13}},
      {SDLK_BACKSPACE, 0, {8}},       {SDLK_TAB, 0, {9}},             {SDLK_TAB, KMOD_LSHIFT, {0, 15}},
      {SDLK_UP, 0, {0, 72}},          {SDLK_DOWN, 0, {0, 80}},        {SDLK_LEFT, 0, {0, 75}},
      {SDLK_RIGHT, 0, {0, 77}},       {SDLK_HOME, 0, {0, 71}},        {SDLK_END, 0, {0, 79}},
      {SDLK_PAGEUP, 0, {0, 73}},      {SDLK_PAGEDOWN, 0, {0, 81}},    {SDLK_INSERT, 0, {0, 82}},
      {SDLK_DELETE, 0, {0, 83}},      {SDLK_F1, 0, {0, 59}},          {SDLK_F10, 0, {0, 68}},
      {SDLK_c, KMOD_LCTRL, {3}},      {SDLK_x, KMOD_LALT, {0, 45}},   {SDLK_q, KMOD_RALT, {0, 16}},
      {SDLK_1, KMOD_LALT, {0, 120}},  {SDLK_0, KMOD_LALT, {0, 129}},
      // Printable keys come as text, not here.
      {SDLK_a, 0, {}},                {SDLK_SPACE, 0, {}},            {SDLK_5, KMOD_LSHIFT, {}},
  };
  for (const Case& c : cases) {
    // Both bytes are prefilled so that a count claiming a byte the function never wrote would show
    // up as 0xEE in the comparison.
    std::uint8_t codes[2] = {0xEE, 0xEE};
    // The result is how many bytes were written: 0, 1 or 2.
    const int n = DosCodesForKey(c.key, c.mod, codes);
    // Only the first n bytes are compared, so for an empty expectation the buffer's contents do
    // not matter.
    EXPECT_EQ(std::vector<std::uint8_t>(codes, codes + n), c.codes) << SDL_GetKeyName(c.key) << " mod " << c.mod;
  }
  EXPECT_EQ(DosCodeForText(" "), 32);
  EXPECT_EQ(DosCodeForText("A"), 65);
  EXPECT_EQ(DosCodeForText("~"), 126);
  // Text outside the single-byte printable range maps to 0, which callers read as no key.
  EXPECT_EQ(DosCodeForText("\xC3\xA9"), 0);  // é: no plain code
}

TEST(HostKeys, PushedKeysReachTheProgramInOrderAndAFullBufferDrops) {
  auto show = std::make_unique<pc::ShowState>();
  // This reader drains the same keyboard buffer inside the show's machine that PushHostKey fills.
  pc::KeyQueue pc(show->machine.keyboard);
  // Five more codes than the buffer holds are pushed, so the last five have nowhere to go.
  for (int i = 0; i < pc::KeyboardState::kCapacity + 5; ++i) PushHostKey(*show, static_cast<std::uint8_t>(i));
  std::uint8_t code;
  // The codes that fit come back in push order: 0, 1, 2 and so on up to kCapacity - 1.
  for (int i = 0; i < pc::KeyboardState::kCapacity; ++i) {
    ASSERT_TRUE(pc.Pop(&code));
    EXPECT_EQ(code, i);
  }
  // The five surplus codes were dropped, not kept waiting for a later read.
  EXPECT_FALSE(pc.Pop(&code));
}

TEST(HostKeys, TheHostsKeysAreItsOwnAndEveryOtherKeyIsTheProgramsAsBefore) {
  struct Case {
    SDL_Keycode key;
    int mod;
    bool host;
    HostAction action;
  };
  const std::vector<Case> cases = {
      {SDLK_F1, 0, true, HostAction::kKeyList},         {SDLK_F2, 0, true, HostAction::kXrayPanel},
      {SDLK_PAUSE, 0, true, HostAction::kPause},        {SDLK_F5, KMOD_LSHIFT, true, HostAction::kPause},
      {SDLK_F6, 0, true, HostAction::kFrameStep},       {SDLK_F7, 0, true, HostAction::kFastForward},
      {SDLK_F8, 0, true, HostAction::kMute},            {SDLK_F9, 0, true, HostAction::kVolumeDown},
      {SDLK_F10, 0, true, HostAction::kVolumeUp},       {SDLK_PAGEDOWN, 0, true, HostAction::kNextScene},
      {SDLK_PAGEUP, 0, true, HostAction::kRestartScene}, {SDLK_F11, 0, true, HostAction::kFullscreen},
      {SDLK_RETURN, KMOD_LALT, true, HostAction::kFullscreen}, {SDLK_F12, 0, true, HostAction::kScreenshot},
      {SDLK_F3, 0, true, HostAction::kSceneMenu},
      // The program's: Enter without Alt, the function keys the host leaves, arrows, Esc.
      {SDLK_RETURN, 0, false, {}}, {SDLK_F4, 0, false, {}},
      {SDLK_UP, 0, false, {}},     {SDLK_ESCAPE, 0, false, {}}, {SDLK_HOME, 0, false, {}},
  };
  for (const Case& c : cases) {
    // A null result means the host leaves the key to the running program.
    const HostKey* k = FindHostKey(c.key, c.mod);
    EXPECT_EQ(k != nullptr, c.host) << SDL_GetKeyName(c.key) << " mod " << c.mod;
    // The action is checked only when a key was found, so a missing host key fails once, above,
    // without a null dereference.
    if (k && c.host) {
      EXPECT_EQ(k->action, c.action) << SDL_GetKeyName(c.key);
    }
    if (!c.host) {
      std::uint8_t codes[2];
      // Every key the host does not claim must still turn into at least one DOS code.
      EXPECT_GT(DosCodesForKey(c.key, c.mod, codes), 0) << SDL_GetKeyName(c.key);  // reaches the program
    }
  }
}

TEST(HostKeys, TheKeyListHasOneLineAnActionWithItsKeysJoined) {
  const std::vector<KeyListLine> lines = KeyListLines();
  std::vector<std::string> keys;
  for (const KeyListLine& l : lines) {
    keys.push_back(l.keys);
    EXPECT_FALSE(l.words.empty()) << l.keys;
  }
  // There is one line per action in this order, and keys sharing an action are joined with ", ",
  // as Pause and F5 are for kPause.
  EXPECT_EQ(keys, (std::vector<std::string>{"F1", "F2", "F3", "Pause, F5", "F6", "F7 held", "F8", "F9", "F10", "Page Down",
                                            "Page Up", "F11, Alt+Enter", "F12"}));
}

}  // namespace
}  // namespace hosts
