#include "hosts/host_support.h"

#include <SDL_keyboard.h>
#include <signal.h>
#include <time.h>

#include <atomic>

#include "dos/process_context.h"
#include "pc/key_queue.h"

namespace hosts {

void PushHostKey(pc::ShowState& show, std::uint8_t code) {
  // The run-up to a --scene repeats a scripted run: a key now would change it.
  if (show.link.unseen.load(std::memory_order_relaxed)) return;
  pc::KeyQueue(show.machine.keyboard).PushFromHost(code);
}

namespace {

struct ExtendedKey {
  SDL_Keycode key;
  std::uint8_t scan;
};

// Keys whose DOS code is 0 then the scan code.
constexpr ExtendedKey kExtended[] = {
    {SDLK_UP, 72},     {SDLK_DOWN, 80},     {SDLK_LEFT, 75},      {SDLK_RIGHT, 77},    {SDLK_HOME, 71},
    {SDLK_END, 79},    {SDLK_PAGEUP, 73},   {SDLK_PAGEDOWN, 81},  {SDLK_INSERT, 82},   {SDLK_DELETE, 83},
    {SDLK_F1, 59},     {SDLK_F2, 60},       {SDLK_F3, 61},        {SDLK_F4, 62},       {SDLK_F5, 63},
    {SDLK_F6, 64},     {SDLK_F7, 65},       {SDLK_F8, 66},        {SDLK_F9, 67},       {SDLK_F10, 68},
};

// Scan codes of the letter keys a..z, for Alt+letter.
constexpr std::uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                          49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace

int DosCodesForKey(int sdl_keycode, int sdl_mod, std::uint8_t codes[2]) {
  const SDL_Keycode key = sdl_keycode;
  const bool ctrl = sdl_mod & KMOD_CTRL, alt = sdl_mod & KMOD_ALT, shift = sdl_mod & KMOD_SHIFT;
  switch (key) {
    case SDLK_ESCAPE: codes[0] = 27; return 1;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: codes[0] = 13; return 1;
    case SDLK_BACKSPACE: codes[0] = 8; return 1;
    case SDLK_TAB:
      if (shift) {
        codes[0] = 0;
        codes[1] = 15;
        return 2;
      }
      codes[0] = 9;
      return 1;
    default: break;
  }
  for (const ExtendedKey& e : kExtended) {
    if (e.key == key) {
      codes[0] = 0;
      codes[1] = e.scan;
      return 2;
    }
  }
  if (key >= SDLK_a && key <= SDLK_z) {
    const int letter = key - SDLK_a;
    if (alt) {
      codes[0] = 0;
      codes[1] = kLetterScan[letter];
      return 2;
    }
    if (ctrl) {
      codes[0] = static_cast<std::uint8_t>(letter + 1);
      return 1;
    }
  }
  if (alt && key >= SDLK_0 && key <= SDLK_9) {
    codes[0] = 0;
    codes[1] = static_cast<std::uint8_t>(key == SDLK_0 ? 129 : 120 + (key - SDLK_1));
    return 2;
  }
  return 0;  // printable keys arrive as text
}

std::uint8_t DosCodeForText(const char* utf8) {
  const auto c = static_cast<unsigned char>(utf8[0]);
  // Plain ASCII only; the code page of the period has no simple match for the rest.
  return (c >= 0x20 && c < 0x7F && utf8[1] == '\0') ? c : 0;
}

std::int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t QuitWatch::since_ms() const {
  return requested_ns_ < 0 ? -1 : (MonotonicNs() - requested_ns_) / 1000000;
}

bool QuitWatch::Poll() {
  if (requested_ns_ < 0) {
    if (!link_.quit.load(std::memory_order_relaxed)) return false;
    requested_ns_ = MonotonicNs();
  }
  if (since_ms() >= grace_ms_) {
    // A child that has not seen the request by now is not going to: end it
    // and whatever it started (each child leads its own process group).
    const pid_t child = dos::Process().child_pid.load(std::memory_order_relaxed);
    if (child > 0 && child != killed_) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      killed_ = child;
    }
  }
  return true;
}

}  // namespace hosts
