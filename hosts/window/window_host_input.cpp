// The window host's answers to SDL's events (keys, close, focus) and to the
// host's own keys: the requests of window_actions.h carried out on the
// window and the machine.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hosts/host_support.h"
#include "hosts/launch/scene_restart.h"
#include "hosts/window/host_keys.h"
#include "hosts/window/screenshot_files.h"
#include "hosts/window/window_host.h"
#include "hosts/window/window_picture.h"
#include "pc/key_queue.h"
#include "pc/run_control.h"

namespace hosts {

// The panel on or off; the window widens or narrows by the panel's width
// so the picture keeps its size, where the display has room for it.
void WindowHost::ToggleXray() {
  const bool on = !frames_.xray();
  if (show_) show_->link.memory_every = on ? WindowFrames::kPanelEvery : 0;
  frames_.SetXray(on);
  if (!fullscreen_.on()) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    const PictureRect r = Layout(w, h, !on);
    ResizeOnDisplay(window_, on ? w + r.w / 3 : w - r.w / 4, h);
  }
  redraw_ = true;
}

void WindowHost::HandleEvent(const SDL_Event& e) {
  if (e.type == wake_event_) {
    wake_pending_ = false;
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      if (!show_->link.quit.load()) show_->link.quit = kWindowClosedQuit;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        closed_ = true;
        if (!show_->link.quit.load()) show_->link.quit = kWindowClosedQuit;
      }
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) CarryOut(actions_.FocusLost());
      redraw_ = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redraw_ = true;
      break;
    case SDL_KEYDOWN:
      HandleKey(e.key);
      break;
    case SDL_KEYUP:
      if (const HostKey* k = FindHostKey(e.key.keysym.sym, e.key.keysym.mod)) CarryOut(actions_.Release(k->action));
      break;
    case SDL_TEXTINPUT:
      if (!suppress_text_) {
        if (const std::uint8_t code = DosCodeForText(e.text.text)) PushHostKey(*show_, code);
      }
      break;
    default: break;
  }
}

void WindowHost::HandleKey(const SDL_KeyboardEvent& e) {
  const SDL_Keycode key = e.keysym.sym;
  const int mod = e.keysym.mod;
  suppress_text_ = false;
  if (actions_.state().scene_menu_shown && HandleMenuKey(e)) {
    suppress_text_ = true;
    return;
  }
  if (const HostKey* host_key = FindHostKey(key, mod)) {
    suppress_text_ = true;
    CarryOut(actions_.Press(host_key->action, e.repeat != 0, MonotonicNs()));
    return;
  }
  std::uint8_t codes[2];
  const int n = DosCodesForKey(key, mod, codes);
  for (int i = 0; i < n; ++i) PushHostKey(*show_, codes[i]);
  if (n > 0 && (mod & (KMOD_CTRL | KMOD_ALT))) suppress_text_ = true;
}

// The scene menu's keys; while it is open no key reaches the program.
bool WindowHost::HandleMenuKey(const SDL_KeyboardEvent& e) {
  const bool alt = e.keysym.mod & KMOD_ALT;
  MenuKey k;
  switch (e.keysym.sym) {
    case SDLK_UP: k = MenuKey::kUp; break;
    case SDLK_DOWN: k = MenuKey::kDown; break;
    case SDLK_PAGEUP: k = MenuKey::kPageUp; break;
    case SDLK_PAGEDOWN: k = MenuKey::kPageDown; break;
    case SDLK_HOME: k = MenuKey::kHome; break;
    case SDLK_END: k = MenuKey::kEnd; break;
    case SDLK_ESCAPE: k = MenuKey::kClose; break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (alt) return false;  // Alt+Enter: full screen
      k = MenuKey::kEnter;
      break;
    default: return !FindHostKey(e.keysym.sym, e.keysym.mod);  // the host's other keys work on
  }
  CarryOut(actions_.Menu(k));
  return true;
}

// The running order as --list-scenes gives it, for this run's seed and autoplay.
void WindowHost::FetchSceneList() {
  std::vector<std::string> args = {"/proc/self/exe", "--list-scenes"};
  const pc::MachineConfig& config = show_->machine.config;
  if (config.seeded) args.insert(args.end(), {"--seed", std::to_string(config.seed)});
  if (config.autoplay_ns > 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.9g", static_cast<double>(config.autoplay_ns) / 1e9);
    args.insert(args.end(), {"--autoplay", seconds});
  }
  scene_list_.Start(args);
}

void WindowHost::PollSceneList() {
  std::string table, failure;
  if (!scene_list_.started() || !scene_list_.Poll(&table, &failure) || listed_) return;
  listed_ = true;
  actions_.Scenes(table, failure);
  if (actions_.state().scene_menu_shown) overlay_.SetPanel(actions_.PanelLines());
}

// What the host's keys ask of the window and the machine.
void WindowHost::CarryOut(std::uint32_t requests) {
  pc::HostLink& link = show_->link;
  const WindowState& state = actions_.state();
  if (requests & kShowPanel) overlay_.SetPanel(actions_.PanelLines());
  if (requests & kFetchScenes) FetchSceneList();
  if (requests & kJumpScene) actions_.Jumped(RequestSceneJump(*show_, actions_.jump_target()), MonotonicNs());
  if (requests & kToggleXray) ToggleXray();
  if (requests & kRestartScene) RequestSceneRestart(*show_);
  if (requests & kHandPause) pc::SetPaused(link, state.paused);
  if (requests & kStepFrame) pc::StepOneFrame(link);
  if (requests & kHandPacing) pc::SetUnpaced(link, state.fast_forward);
  if (requests & kHandSound) frames_.SetSound(state.muted, state.volume);
  if (requests & kNextScene) actions_.NextScene(RequestNextScene(*show_), MonotonicNs());
  if (requests & kToggleFullscreen) ToggleFullscreen();
  if (requests & kScreenshot) TakeScreenshot();
}

void WindowHost::ToggleFullscreen() {
  if (fullscreen_.on())
    fullscreen_.Leave(window_);
  else
    fullscreen_.Enter(window_);
  redraw_ = true;
}

void WindowHost::UpdateTitle() {
  const pc::HostLink& link = show_->link;
  const std::uint32_t serial = link.title_serial.load(std::memory_order_acquire);
  if (serial == title_serial_) return;
  title_serial_ = serial;
  char program[sizeof link.program + 1] = {}, scene[sizeof link.scene + 1] = {};
  std::memcpy(program, link.program, sizeof link.program);
  std::memcpy(scene, link.scene, sizeof link.scene);
  std::string title = program[0] ? program : spec_.program;
  if (scene[0]) title += std::string(" - ") + scene;
  title_program_ = program[0] ? program : spec_.program;
  title_scene_ = scene;
  actions_.SetScene(scene, static_cast<double>(__atomic_load_n(&show_->machine.clock.now_ns, __ATOMIC_RELAXED)) / 1e9);
  SDL_SetWindowTitle(window_, title.c_str());
}

// The frame shown now, named for the program and scene.
void WindowHost::TakeScreenshot() {
  FinishScreenshot(true);  // one at a time: the next name depends on the files written
  auto copy = std::make_shared<pc::Frame>();  // 256 kB: not on the stack
  if (!frames_.CopyLast(copy.get())) return;
  screenshots_.Start(copy, spec_.screenshot_dir,
                     ScreenshotStem(title_program_.empty() ? spec_.program : title_program_, title_scene_));
}

void WindowHost::FinishScreenshot(bool wait) {
  const ScreenshotWriter::Outcome outcome = screenshots_.Finish(wait, spec_.program);
  if (!outcome.finished) return;
  // A failure is said on stderr (by Finish) and over the picture; the show goes on.
  if (outcome.ok)
    actions_.ScreenshotSaved(outcome.name + " in " + spec_.screenshot_dir, MonotonicNs());
  else
    actions_.ScreenshotFailed(outcome.reason, MonotonicNs());
}

}  // namespace hosts
