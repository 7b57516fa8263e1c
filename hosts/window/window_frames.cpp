#include "hosts/window/window_frames.h"

#include <cstring>

#include "hosts/audio/audio_output.h"
#include "hosts/host_support.h"
#include "hosts/window/window_render.h"
#include "pc/frame_ring.h"

namespace hosts {

void WindowFrames::Attach(pc::HostLink* link, AudioOutput* audio) {
  link_ = link;
  audio_ = audio;
}

// Each frame as it comes (the machine holds itself to the wall clock, so it
// comes at its own time, and a slow host holds the machine back on the full
// ring). At most a ringful, so an unpaced machine leaves time for events.
int WindowFrames::Take(int timeout_ms, bool* news) {
  pc::HostLink& link = *link_;
  int taken = 0;
  for (const pc::FramePacket* packet = TakeFrame(link, timeout_ms); packet;
       packet = taken < pc::FrameRing::kSlots ? TakeFrame(link, 0) : nullptr) {
    if (audio_) {
      const bool silent = muted_ || link.unpaced.load(std::memory_order_relaxed);
      mixer_.SetGain(silent ? 0 : GainForVolume(volume_));
      sound_.clear();
      const int n = mixer_.TakeFrame(*packet, &sound_);
      audio_->Push(sound_.data(), n);
    }
    frame_ns_.store(packet->time_ns, std::memory_order_relaxed);
    const bool changed = Compose(*packet);
    if (news) *news = changed || *news;
    pc::ReleaseFrame(link);
    ++taken;
  }
  return taken;
}

void WindowFrames::Loop(const std::atomic<bool>& done, const std::function<void()>& wake) {
  for (;;) {
    const bool last = done;
    bool news = false;
    const int taken = Take(last ? 0 : 20, &news);
    if (news) wake();
    if (last && taken == 0) return;
  }
}

// Into the picture, and the x-ray panel while F2 has it on; the composer
// keeps the frame whole for a screenshot (a paused show sends no more frames).
bool WindowFrames::Compose(const pc::FramePacket& packet) {
  std::lock_guard<std::mutex> lock(mutex_);
  picture_new_ = composer_.Compose(packet.frame, &picture_) || picture_new_;
  if (!xray_.load(std::memory_order_relaxed)) {
    if (panel_.shown) picture_new_ = true;  // the picture takes the whole window again
    panel_.shown = false;
    if (!packet.xray.has_memory) {
      kept_.reset();
    } else {
      if (!kept_) kept_ = std::make_unique<pc::FramePacket>();
      *kept_ = packet;
    }
    return picture_new_;
  }
  if (packet.xray.has_memory) DrawPanel(packet);  // else the panel waits for its next frame
  return picture_new_;
}

void WindowFrames::SetXray(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  xray_ = on;
  if (on && kept_) DrawPanel(*kept_);
  kept_.reset();
}

void WindowFrames::DrawPanel(const pc::FramePacket& packet) {
  if (!panel_.shown) {
    panel_.Resize(kXrayPanelWidth, kXrayPanelHeight);
    xray_panel_ = XrayPanel();  // draws all of itself
    panel_.shown = true;
  }
  panel_rows_.assign(kXrayPanelHeight, 0);
  xray_panel_.Render(packet, XrayInfoOf(packet, shown_fps_.load(std::memory_order_relaxed)), panel_.pixels.data(),
                     kXrayPanelWidth, panel_rows_.data());
  for (int y = 0; y < kXrayPanelHeight; ++y)
    if (panel_rows_[y]) {
      panel_.changed[y] = RowSpan::Whole(kXrayPanelWidth);
      picture_new_ = true;
    }
}

bool WindowFrames::Hand(Overlay& overlay, RenderPath& render, bool redraw) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!picture_new_ && !redraw && !overlay.dirty()) return false;
  bool switched = false;
  const Picture& shown = overlay.Apply(picture_, &switched);
  if (redraw || switched) render.Invalidate();
  render.Take(shown, panel_.shown ? &panel_ : nullptr);
  picture_.ClearChanges();
  panel_.ClearChanges();
  picture_new_ = false;
  return true;
}

// Pictures presented a second, over the last half second or more.
void WindowFrames::CountShown() {
  const std::int64_t now = MonotonicNs();
  if (fps_count_++ == 0) fps_since_ns_ = now;
  if (now - fps_since_ns_ < 500000000) return;
  shown_fps_ = (fps_count_ - 1) * 1e9 / static_cast<double>(now - fps_since_ns_);
  fps_count_ = 1;
  fps_since_ns_ = now;
}

bool WindowFrames::CopyLast(pc::Frame* to) {
  std::lock_guard<std::mutex> lock(mutex_);
  const pc::Frame* last = composer_.last();
  if (!last) return false;
  to->width = last->width;
  to->height = last->height;
  to->border = last->border;
  std::memcpy(to->palette, last->palette, sizeof to->palette);
  std::memcpy(to->pixels, last->pixels, static_cast<std::size_t>(last->width) * last->height);
  return true;
}

}  // namespace hosts
