// Frames and sound on their way to ffmpeg: each frame packet converted on
// the frame thread (the picture to YUV 4:2:0 at the output size, through the
// x-ray view with --xray; its sound from the mixer), queued for the writers,
// and paced by the encoder: a shown frame waits for a free buffer, and the
// buffers come back only as ffmpeg takes the frames.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "hosts/audio/audio_mixer.h"
#include "hosts/host_support.h"
#include "hosts/picture/frame_scaler.h"
#include "hosts/record/mp4_chapters.h"
#include "hosts/record/recorder_host.h"
#include "hosts/xray/xray_view.h"
#include "pc/frame_ring.h"

namespace hosts {

// What turns a frame packet into the encoder's input.
class FrameConversion {
 public:
  explicit FrameConversion(const RecordSpec& spec)
      : width_(spec.width), height_(spec.height), rate_(spec.rate), scaler_(spec.width, spec.height),
        luma_(static_cast<std::size_t>(spec.width) * spec.height) {
    if (spec.xray) {
      view_ = std::make_unique<XrayView>();
      view_pixels_.resize(static_cast<std::size_t>(kXrayViewWidth) * kXrayViewHeight);
      if (spec.width != kXrayViewWidth) scaled_.resize(luma_);
    }
  }

  // Every frame taken comes here, shown or not; a shown one is written to
  // `yuv` (planar, luma then the two quarter-size planes).
  void Picture(const pc::FramePacket& packet, bool shown, std::uint8_t* yuv) {
    if (view_) {
      // Every frame goes through the view, so what changed since the last
      // shown frame is still marked at a lower rate.
      view_->Compose(packet, XrayInfoOf(packet, rate_ > 0 ? rate_ : kFps), view_pixels_.data());
    }
    if (!shown) return;
    std::uint8_t* u = yuv + luma_;
    std::uint8_t* v = u + luma_ / 4;
    if (!view_) {
      scaler_.ToYuv420(packet.frame, yuv, u, v);
      return;
    }
    const std::uint32_t* argb = view_pixels_.data();
    if (!scaled_.empty()) {
      scaler_.Scale32(argb, kXrayViewWidth, kXrayViewHeight, kXrayViewWidth, scaled_.data(), width_);
      argb = scaled_.data();
    }
    ArgbToYuv420(argb, width_, height_, yuv, u, v);
  }

  // The frame's sound as the audio pipe takes it (16-bit stereo pairs).
  std::vector<std::uint8_t> Sound(const pc::FramePacket& packet) {
    sound_.clear();
    return Bytes(mixer_.TakeFrame(packet, &sound_));
  }
  // The last frame's sound, after its end.
  std::vector<std::uint8_t> LastSound() {
    sound_.clear();
    return Bytes(mixer_.Finish(&sound_));
  }

 private:
  std::vector<std::uint8_t> Bytes(int pairs) const {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sound_.data());
    return std::vector<std::uint8_t>(bytes, bytes + 4 * pairs);
  }

  const int width_, height_, rate_;
  FrameScaler scaler_;
  AudioMixer mixer_;
  const std::size_t luma_;
  std::vector<std::int16_t> sound_;
  // With --xray: the 16:9 view in 32-bit pixels, then scaled and converted.
  std::unique_ptr<XrayView> view_;
  std::vector<std::uint32_t> view_pixels_, scaled_;
};

void RecorderHost::FrameLoop() {
  pc::HostLink& link = show_->link;
  FrameConversion conversion(spec_);
  QuitWatch watch(show_->link);
  for (;;) {
    const pc::FramePacket* packet = TakeFrame(link, program_done_ ? 0 : kSliceMs);
    watch.Poll();
    if (!packet) {
      if (program_done_) break;
      continue;
    }
    RecordFrame(*packet, conversion);
    pc::ReleaseFrame(link);
    Progress(false);
  }
  if (!Abandoned() && frames_ > 0) audio_.Push(conversion.LastSound());
  video_.Close();
  audio_.Close();
}

void RecorderHost::RecordFrame(const pc::FramePacket& packet, FrameConversion& conversion) {
  // At a lower rate an emulated frame is shown by one output frame or by none.
  const bool shown = OutputFramesBefore(frames_ + 1, spec_.rate) > OutputFramesBefore(frames_, spec_.rate);
  std::vector<std::uint8_t> buf;
  if (Stopping() || (shown && !TakeBuffer(&buf))) return;
  if (frames_ == 0) first_frame_ = packet.number;
  conversion.Picture(packet, shown, buf.data());
  audio_.Push(conversion.Sound(packet));
  if (shown) {
    video_.Push(std::move(buf));
    ++video_frames_;
  }
  ++frames_;
}

// A free frame buffer; false once the recording stops.
bool RecorderHost::TakeBuffer(std::vector<std::uint8_t>* buf) {
  std::unique_lock<std::mutex> lock(pool_mutex_);
  while (pool_.empty()) {
    if (Stopping()) return false;
    pool_cv_.wait_for(lock, std::chrono::milliseconds(kSliceMs));
  }
  *buf = std::move(pool_.back());
  pool_.pop_back();
  return true;
}

void RecorderHost::Writer(int fd, ByteQueue& queue, bool video) {
  std::vector<std::uint8_t> buf;
  while (queue.Pop(&buf)) {
    if (!Abandoned() && Send(fd, buf) && video) ++frames_sent_;
    if (video) {
      std::lock_guard<std::mutex> lock(pool_mutex_);
      pool_.push_back(std::move(buf));
      pool_cv_.notify_all();
    }
  }
  close(fd);  // the end of this input, whatever the other writer waits for
}

void RecorderHost::Progress(bool last) {
  const std::int64_t now = MonotonicNs();
  if (!last && now - last_progress_ns_ < 500000000) return;
  last_progress_ns_ = now;
  if (!tty_) return;
  const double virtual_s = static_cast<double>(frames_) / kFps;
  const double wall_s = static_cast<double>(now - started_ns_) / 1e9;
  const std::string file = spec_.path.substr(spec_.path.rfind('/') + 1);
  std::fprintf(stderr, "\rrecording %s: %.1f s, %llu frames, %.2fx real time ", file.c_str(), virtual_s,
               static_cast<unsigned long long>(frames_), wall_s > 0 ? virtual_s / wall_s : 0.0);
  if (last) std::fputc('\n', stderr);
}

}  // namespace hosts
