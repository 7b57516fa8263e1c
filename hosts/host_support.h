// What the window and recorder hosts share: keys into the machine from a
// host thread, the DOS codes of real keys, and the end of a show on a quit
// request.
#pragma once

#include <cstdint>

#include "pc/show_state.h"

namespace hosts {

// Puts one DOS code into the keyboard buffer as the BIOS would (a full
// buffer drops it; so does the unseen run-up to a --scene). Safe from any
// thread or process of the show.
void PushHostKey(pc::ShowState& show, std::uint8_t code);

// DOS codes of a key press that gives no text: Esc 27, Enter 13, Backspace 8,
// Tab 9, Ctrl+letter 1..26; arrows, Home/End/PgUp/PgDn/Ins/Del, F1..F10 and
// Alt+letter or digit as 0 then the scan code. `sdl_keycode` and `sdl_mod`
// are SDL_Keycode and SDL_Keymod values. Returns how many codes (0..2).
int DosCodesForKey(int sdl_keycode, int sdl_mod, std::uint8_t codes[2]);
// DOS code of typed text (one character, UTF-8); 0 when it has none.
std::uint8_t DosCodeForText(const char* utf8);

// After a quit request, the show must be gone within a second. Poll() from a
// host thread: once the request is `grace_ms` old, a child program still
// running is killed with its process group.
class QuitWatch {
 public:
  explicit QuitWatch(const pc::HostLink& link, int grace_ms = 500) : link_(link), grace_ms_(grace_ms) {}
  // True once a quit has been requested.
  bool Poll();
  std::int64_t since_ms() const;  // since the request; -1 before it

 private:
  const pc::HostLink& link_;
  int grace_ms_;
  std::int64_t requested_ns_ = -1;  // CLOCK_MONOTONIC
  int killed_ = 0;
};

std::int64_t MonotonicNs();

}  // namespace hosts
