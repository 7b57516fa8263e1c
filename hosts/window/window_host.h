// The window host's class: lifecycle, frame loop and drawing in
// window_host.cpp; what it does with SDL's events and the host's own keys in
// window_host_input.cpp.
//
// SDL2 on the main thread, the program on a worker thread.
//
//   worker thread   runs the top program (children run in their own processes)
//   main thread     takes every frame packet as it comes (window_frames.h:
//                   the machine holds itself to the wall clock): its sound to
//                   the card, its changed pixels into the picture; then SDL
//                   events (keys, close, resize), the host's own keys
//                   (window_actions.h) and notices over the picture
//                   (window_overlay.h); hands what changed to the render path
//                   (window_render.h)
//   frame thread    only where the render path's Show waits for the
//                   display's refresh: takes the frames in the main thread's
//                   place and wakes it, so neither sound nor the machine
//                   waits on the display
//   screenshot      a short-lived thread writing the PNGs of F12 (window_screenshot.h)
//
// The window's size, render path and full screen: window_display.h.
//
// Frames taken on the main thread save a thread's wake-up and a hand-over of
// the picture between cores every frame: on a virtual machine the wake-ups
// alone cost more than drawing the picture.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hosts/audio/audio_output.h"
#include "hosts/host.h"
#include "hosts/window/scene_list_fetch.h"
#include "hosts/window/window_actions.h"
#include "hosts/window/window_carry.h"
#include "hosts/window/window_display.h"
#include "hosts/window/window_frames.h"
#include "hosts/window/window_overlay.h"
#include "hosts/window/window_render.h"
#include "hosts/window/window_screenshot.h"

namespace hosts {

class WindowHost : public Host {
 public:
  explicit WindowHost(WindowSpec spec) : spec_(std::move(spec)) {}
  ~WindowHost() override;

  bool Open(std::string* why_not);
  int Run(pc::ShowState& show, const std::function<int()>& program) override;
  std::string Handover() const override;

 private:
  void ToggleXray();
  void Wake();
  void HandleEvent(const SDL_Event& e);
  void HandleKey(const SDL_KeyboardEvent& key);
  bool HandleMenuKey(const SDL_KeyboardEvent& key);
  void FetchSceneList();
  void PollSceneList();
  void CarryOut(std::uint32_t requests);
  void ToggleFullscreen();
  void TakeScreenshot();
  void FinishScreenshot(bool wait);
  void UpdateTitle();
  void Draw();

  WindowSpec spec_;
  std::optional<WindowCarry> carry_;  // a restarted show's: the last window as it was left
  pc::ShowState* show_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<RenderPath> render_;
  std::uint32_t wake_event_ = 0;
  std::atomic<bool> wake_pending_{false};
  FullscreenSwitch fullscreen_;
  bool closed_ = false;
  bool redraw_ = true;          // the window changed: the render path draws everything
  bool suppress_text_ = false;  // the key press was taken whole (Ctrl/Alt+key, host keys)
  bool listed_ = false;         // the scene menu has the running order
  std::uint32_t title_serial_ = ~0u;
  std::string title_program_, title_scene_;  // for screenshot names

  WindowActions actions_;  // the host's own keys (main thread)
  Overlay overlay_;        // their notices and key list over the picture
  std::unique_ptr<AudioOutput> audio_;
  std::atomic<bool> worker_done_{false};
  WindowFrames frames_;
  SceneListFetch scene_list_;  // the scene menu's running order, asked for on its first opening
  ScreenshotWriter screenshots_;
};

}  // namespace hosts
