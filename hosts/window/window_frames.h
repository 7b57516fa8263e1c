// The window's taking of frames: each frame packet's sound through the
// mixer to the sound card, its pixels into the picture, the x-ray panel
// beside it while F2 has it on. Runs on the main thread, or on a frame
// thread of its own where the render path's Show waits for the display
// (window_host.cpp); the main thread hands the picture to the render path
// under the same lock. No SDL window or events here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "hosts/audio/audio_mixer.h"
#include "hosts/window/window_overlay.h"
#include "hosts/window/window_picture.h"
#include "hosts/xray/xray_panel.h"
#include "pc/host_link.h"

namespace hosts {

class AudioOutput;
class RenderPath;

class WindowFrames {
 public:
  // The x-ray panel follows every 4th frame (17.5 a second, every frame while
  // paused): its figures are read, not watched, and a copy of video memory a
  // frame would cost more than the picture.
  static constexpr std::uint32_t kPanelEvery = 4;

  // Before the first Take: the link the frames come on, the card their sound
  // goes to (nullptr: none).
  void Attach(pc::HostLink* link, AudioOutput* audio);

  // The frames ready, waiting up to `timeout_ms` for the first. Returns how
  // many; `news` (if given): the picture changed.
  int Take(int timeout_ms, bool* news = nullptr);
  // The frame thread's loop: takes frames until `done` and none are left,
  // calling `wake` when the picture changed.
  void Loop(const std::atomic<bool>& done, const std::function<void()>& wake);

  // Hands what changed (with `overlay` over it) to `render`; false when
  // nothing did and `redraw` was not asked for.
  bool Hand(Overlay& overlay, RenderPath& render, bool redraw);
  // One picture presented: the panel's frames a second.
  void CountShown();
  // The newest frame, for a screenshot; false before the first.
  bool CopyLast(pc::Frame* to);

  // On: the panel of the frame on screen at once where a paused show sent
  // its memory, else with the next frame that carries it.
  void SetXray(bool on);
  bool xray() const { return xray_.load(); }
  void SetSound(bool muted, int volume) {
    muted_ = muted;
    volume_ = volume;
  }
  // Virtual time of the newest frame taken (-1 before the first).
  std::int64_t frame_ns() const { return frame_ns_.load(std::memory_order_relaxed); }

 private:
  bool Compose(const pc::FramePacket& packet);
  void DrawPanel(const pc::FramePacket& packet);  // under mutex_

  pc::HostLink* link_ = nullptr;
  AudioOutput* audio_ = nullptr;
  AudioMixer mixer_;                  // the frame-taking thread's
  std::vector<std::int16_t> sound_;   // the frame-taking thread's
  std::atomic<bool> muted_{false};
  std::atomic<int> volume_{100};      // percent
  std::atomic<std::int64_t> frame_ns_{-1};

  std::mutex mutex_;
  Picture picture_;                   // under mutex_
  bool picture_new_ = false;          // under mutex_
  PictureComposer composer_;          // under mutex_; keeps the newest frame for a screenshot

  std::atomic<bool> xray_{false};
  XrayPanel xray_panel_;                  // under mutex_
  Picture panel_;                         // under mutex_; shown while panel_.shown
  std::vector<std::uint8_t> panel_rows_;  // under mutex_: rows the panel drew again
  // Under mutex_: the newest frame while it has video memory (a paused
  // show's) and the panel is off, for an F2 before the next frame.
  std::unique_ptr<pc::FramePacket> kept_;
  std::atomic<double> shown_fps_{0};      // presents a second, counted by the main thread
  std::int64_t fps_since_ns_ = 0;         // main thread's
  int fps_count_ = 0;
};

}  // namespace hosts
