// The recorder: every frame and its sound into an MP4 through the ffmpeg
// program. Time comes from the machine, so nothing is dropped however slow
// the encoder is: the show simply waits for it.
//
//   main thread     runs the program
//   frame thread    each frame packet: picture to YUV 4:2:0 at the output
//                   size, sound (684 or 685 pairs at 48 kHz) from the mixer
//   video writer    YUV frames into ffmpeg's first input pipe
//   audio writer    sound into its second input pipe
//   messages        ffmpeg's error lines
// Each pipe has its own writer: ffmpeg reads its inputs in turn and would
// stall a single writer blocked on the other pipe.
//
// Each writer closes its pipe once its last bytes are in: ffmpeg holds the
// last frames in the encoder until the picture's input ends, and meanwhile
// reads no sound that is ahead of them (seconds of it at a low rate).
//
// An encoder that fails, dies or stops reading must not hang the show: every
// wait here is cut into slices that look at the quit flag and the failure,
// the pipes are non-blocking, and ffmpeg's own first error line stops the
// show. The MP4 is fragmented (a fragment at every keyframe, one each 2 s),
// so what was written before a failure plays, and is kept.
//
// A stop (Ctrl-C) ends the show at once; what is queued still goes to
// ffmpeg, which then gets the time to finish the file that its pace so far
// says it needs, a few seconds at most. A second signal ends that wait.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/audio/audio_mixer.h"
#include "hosts/frame_link.h"
#include "hosts/picture/frame_scaler.h"
#include "hosts/host.h"
#include "hosts/host_support.h"
#include "hosts/record/mp4_chapters.h"
#include "hosts/record/mp4_fragments.h"
#include "hosts/xray/xray_view.h"
#include "pc/machine.h"

namespace platform {
namespace {

constexpr int kVideoBuffers = 6;  // frames converted ahead of the encoder
constexpr int kVideoFd = 3;       // ffmpeg's pipe:3
constexpr int kAudioFd = 4;       // ffmpeg's pipe:4
constexpr std::uint32_t kVideoTrack = 1;  // the first mapped stream
constexpr double kFps = 25175000.0 / 359200.0;
constexpr double kKeyframeSeconds = 2.0;  // the longest fragment
constexpr int kSliceMs = 20;            // every wait looks at the quit flag this often
constexpr int kEncoderQueue = 8;  // frames ffmpeg reads ahead of its encoder
// After a stop: ffmpeg's time to finish the file before it is killed, for
// its shutdown plus twice the time the frames it may still hold took so far
// (measured under load: 0.3 to 1 s once it runs, up to 3.3 s when stopped
// during its start). After a failure it has less: it cannot write, or has stopped.
constexpr std::int64_t kFinishBaseNs = 2'000'000'000;
constexpr std::int64_t kFinishMaxNs = 5'000'000'000;
constexpr std::int64_t kFinishFailedNs = 200'000'000;

// SIGINT and SIGTERM seen while recording. The show's own handler (it asks
// the show to stop) still runs; a second signal cuts the encoder's finish short.
std::atomic<int> g_stop_signals{0};
struct sigaction g_show_on_int, g_show_on_term;

void CountStopSignal(int sig) {
  g_stop_signals.fetch_add(1, std::memory_order_relaxed);
  (sig == SIGINT ? g_show_on_int : g_show_on_term).sa_handler(sig);
}

class StopSignalCount {
 public:
  StopSignalCount() {
    g_stop_signals = 0;
    int_ = Chain(SIGINT, &g_show_on_int);
    term_ = Chain(SIGTERM, &g_show_on_term);
  }
  ~StopSignalCount() {
    if (int_) sigaction(SIGINT, &g_show_on_int, nullptr);
    if (term_) sigaction(SIGTERM, &g_show_on_term, nullptr);
  }
  StopSignalCount(const StopSignalCount&) = delete;
  StopSignalCount& operator=(const StopSignalCount&) = delete;

 private:
  // Only a plain handler is wrapped: without one a signal ends the process
  // (or nothing), and there is no finish to cut short.
  static bool Chain(int sig, struct sigaction* show) {
    if (sigaction(sig, nullptr, show) != 0 || (show->sa_flags & SA_SIGINFO) || show->sa_handler == SIG_DFL ||
        show->sa_handler == SIG_IGN)
      return false;
    struct sigaction counting = *show;
    counting.sa_handler = CountStopSignal;
    return sigaction(sig, &counting, nullptr) == 0;
  }
  bool int_ = false, term_ = false;
};

// A queue of byte buffers between one producer and one writer thread.
class ByteQueue {
 public:
  void Push(std::vector<std::uint8_t> buf) {
    std::lock_guard<std::mutex> lock(m_);
    items_.push_back(std::move(buf));
    cv_.notify_all();
  }
  // False when closed and empty.
  bool Pop(std::vector<std::uint8_t>* buf) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return !items_.empty() || closed_; });
    if (items_.empty()) return false;
    *buf = std::move(items_.front());
    items_.pop_front();
    return true;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_);
    closed_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::vector<std::uint8_t>> items_;
  bool closed_ = false;
};

// Why a recording failed, first cause only.
enum class Failure { kNone, kEncoderSaid, kWriteError, kStalled };
// Why ffmpeg's finish after a stop was cut short.
enum class Cut { kNone, kSecondSignal, kOutstayed };

class RecorderHost : public Host {
 public:
  explicit RecorderHost(RecordSpec spec) : spec_(std::move(spec)) {
    if (spec_.xray) {
      // The x-ray view at a whole multiple, so the panel's text stays sharp.
      const int n = std::max(1, spec_.height / kXrayViewHeight);
      spec_.width = kXrayViewWidth * n;
      spec_.height = kXrayViewHeight * n;
    }
  }
  int Run(MachineState& machine, const std::function<int()>& program) override;

 private:
  bool StartEncoder(std::string* error);
  // Closes the pipes and waits for ffmpeg, killing it when it outstays the
  // deadline. Its status, as waitpid gives it; -1 when it was not reaped.
  int FinishEncoder();
  void ReadMessages();
  void FrameLoop();
  bool TakeBuffer(std::vector<std::uint8_t>* buf);
  void Writer(int fd, ByteQueue& queue, bool video);
  bool Send(int fd, const std::vector<std::uint8_t>& buf);
  void Fail(Failure why, int error = 0);
  // Nothing more goes to ffmpeg: a failure, or a stop's finish cut short.
  bool Abandoned();
  // ffmpeg taking no byte for this long has stopped; far above any pause of a
  // working encoder (start-up, a fragment flushed to a slow disk).
  std::int64_t StallNs() const { return static_cast<std::int64_t>(spec_.stall_s) * 1'000'000'000; }
  // No new frame is recorded: a failure or a stop.
  bool Stopping() { return failed_ || QuitSeenNs() != 0; }
  std::int64_t QuitSeenNs();
  std::int64_t FinishBudgetNs(std::int64_t now);
  void Progress(bool last);
  std::string FailureText(int status);
  std::string FirstEncoderLine();

  RecordSpec spec_;
  MachineState* machine_ = nullptr;
  pid_t encoder_ = -1;
  int video_fd_ = -1, audio_fd_ = -1, messages_fd_ = -1;
  std::thread messages_thread_;
  std::atomic<bool> encoder_reaped_{false};
  std::mutex messages_mutex_;
  std::string messages_;  // ffmpeg's own error lines, the first ones kept

  ByteQueue video_, audio_;
  std::mutex pool_mutex_;
  std::condition_variable pool_cv_;
  std::vector<std::vector<std::uint8_t>> pool_;
  std::atomic<bool> program_done_{false};
  std::atomic<bool> failed_{false};
  std::mutex failure_mutex_;
  Failure failure_ = Failure::kNone;
  int failure_errno_ = 0;
  bool killed_ = false;  // ffmpeg outstayed its deadline
  std::atomic<std::int64_t> quit_seen_ns_{0};  // CLOCK_MONOTONIC; 0 before the quit request
  std::atomic<std::int64_t> finish_by_ns_{0};  // ffmpeg's deadline after the quit request; 0 before
  std::atomic<Cut> cut_{Cut::kNone};
  std::atomic<std::uint64_t> frames_sent_{0};  // output frames wholly in ffmpeg's pipe
  std::atomic<std::int64_t> last_taken_ns_{0};  // when ffmpeg last took bytes
  std::uint64_t frames_ = 0;         // emulated frames taken
  std::uint64_t first_frame_ = 0;    // the machine's number of the first
  std::uint64_t video_frames_ = 0;   // output frames written (fewer than frames_ at a lower rate)
  std::int64_t started_ns_ = 0, last_progress_ns_ = 0;
  bool tty_ = false;
};

std::vector<std::string> EncoderArgs(const RecordSpec& spec) {
  const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
  const std::string rate = spec.rate ? std::to_string(spec.rate) : "25175000/359200";
  const int keyframe_interval = static_cast<int>(kKeyframeSeconds * (spec.rate ? spec.rate : kFps));
  return {
      "ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
      // Raw inputs need no probing; with it ffmpeg waits on one pipe while the other fills.
      // A few frames queued in ffmpeg keep it busy; more only lengthen its finish after a stop.
      "-thread_queue_size", std::to_string(kEncoderQueue), "-probesize", "32", "-analyzeduration", "0",
      "-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", size, "-framerate", rate,
      "-i", "pipe:" + std::to_string(kVideoFd),
      "-thread_queue_size", "256", "-probesize", "32", "-analyzeduration", "0",
      "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:" + std::to_string(kAudioFd),
      "-map", "0:v:0", "-map", "1:a:0",
      // ultrafast keeps a 1600x1200 show at real time on two cores (veryfast needs
      // more than two); its lack of deblocking suits the sharp pixel blocks.
      "-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p",
      "-g", std::to_string(keyframe_interval),
      "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
      "-c:a", "aac", "-b:a", "192k",
      // A fragment at each keyframe, each with its own sample tables: every
      // prefix of whole fragments plays, so a recording cut short by a full
      // disk or a killed encoder keeps what it holds. The header waits for
      // the first fragment (delay_moov) so it can carry the edit list that
      // hides the AAC encoder's priming; without it the video starts late.
      "-movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof",
      "-flush_packets", "1",  // each fragment to the file as it is cut, not held in a buffer
      "-f", "mp4", spec.path,
  };
}

bool RecorderHost::StartEncoder(std::string* error) {
  int video[2], audio[2], messages[2], exec_status[2];
  if (pipe2(video, O_CLOEXEC) != 0 || pipe2(audio, O_CLOEXEC) != 0 || pipe2(messages, O_CLOEXEC) != 0 ||
      pipe2(exec_status, O_CLOEXEC) != 0) {
    *error = std::string("cannot make pipes: ") + std::strerror(errno);
    return false;
  }
  fcntl(video[1], F_SETPIPE_SZ, 1 << 20);  // a frame in fewer trips; fine if refused
  const std::vector<std::string> args = EncoderArgs(spec_);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Its own process group: Ctrl-C reaches the show, which then closes the
    // pipes, and ffmpeg finishes the file instead of dying half-way.
    setpgid(0, 0);
    // Out of the way first, so no descriptor is overwritten before it is moved.
    const int devnull = fcntl(open("/dev/null", O_RDWR), F_DUPFD, 100);
    const int v = fcntl(video[0], F_DUPFD, 100), a = fcntl(audio[0], F_DUPFD, 100),
              m = fcntl(messages[1], F_DUPFD, 100);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(m, 2);
    dup2(v, kVideoFd);
    dup2(a, kAudioFd);
    dup3(exec_status[1], kAudioFd + 1, O_CLOEXEC);  // reports a failed exec, closes on a good one
    close_range(kAudioFd + 2, ~0u, 0);
    execvp("ffmpeg", argv.data());
    const int e = errno;
    ssize_t ignored = write(kAudioFd + 1, &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  close(video[0]);
  close(audio[0]);
  close(messages[1]);
  close(exec_status[1]);
  if (pid < 0) {
    *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
    close(video[1]);
    close(audio[1]);
    close(messages[0]);
    close(exec_status[0]);
    return false;
  }
  int exec_errno = 0;
  ssize_t n;
  while ((n = read(exec_status[0], &exec_errno, sizeof exec_errno)) < 0 && errno == EINTR) {
  }
  close(exec_status[0]);
  if (n > 0) {
    waitpid(pid, nullptr, 0);
    close(video[1]);
    close(audio[1]);
    close(messages[0]);
    *error = exec_errno == ENOENT ? "the ffmpeg program is not installed (it is needed for --record)"
                                  : std::string("cannot run ffmpeg: ") + std::strerror(exec_errno);
    return false;
  }
  encoder_ = pid;
  setpgid(pid, pid);  // as the child does: kill(-pid) must reach its group at once
  video_fd_ = video[1];
  audio_fd_ = audio[1];
  messages_fd_ = messages[0];
  // Writes never block: a writer waits in poll() slices that see a quit or a failure.
  fcntl(video_fd_, F_SETFL, O_NONBLOCK);
  fcntl(audio_fd_, F_SETFL, O_NONBLOCK);
  last_taken_ns_ = MonotonicNs();
  messages_thread_ = std::thread([this] { ReadMessages(); });
  return true;
}

void RecorderHost::ReadMessages() {
  char buf[4096];
  for (;;) {
    pollfd p{messages_fd_, POLLIN, 0};
    const int ready = poll(&p, 1, kSliceMs);
    if (ready == 0) {
      // EOF normally ends this; a reaped encoder's group may have left a holder of the pipe.
      if (encoder_reaped_) return;
      continue;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const ssize_t got = read(messages_fd_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    {
      std::lock_guard<std::mutex> lock(messages_mutex_);
      if (messages_.size() < 16384) messages_.append(buf, static_cast<std::size_t>(got));
    }
    // At -loglevel error ffmpeg says nothing unless something went wrong:
    // a full disk, say, after which it stops reading and waits.
    Fail(Failure::kEncoderSaid);
  }
}

std::string RecorderHost::FirstEncoderLine() {
  std::lock_guard<std::mutex> lock(messages_mutex_);
  std::size_t from = 0;
  while (from < messages_.size()) {
    std::size_t end = messages_.find_first_of("\r\n", from);
    if (end == std::string::npos) end = messages_.size();
    std::string line = messages_.substr(from, end - from);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) return line;
    from = end + 1;
  }
  return {};
}

// The errno text at the end of an ffmpeg line ("...: No space left on device"), or "".
std::string TrailingSystemError(const std::string& line) {
  const std::size_t colon = line.rfind(": ");
  const std::string tail = colon == std::string::npos ? line : line.substr(colon + 2);
  for (int e = 1; e < 134; ++e) {
    if (tail == std::strerror(e)) {
      std::string text = tail;
      text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
      return text;
    }
  }
  return {};
}

std::string RecorderHost::FailureText(int status) {
  Failure why;
  int error;
  {
    std::lock_guard<std::mutex> lock(failure_mutex_);
    why = failure_;
    error = failure_errno_;
  }
  if (why == Failure::kStalled) return "ffmpeg took nothing for " + std::to_string(spec_.stall_s) + " s";
  const std::string line = FirstEncoderLine();
  if (!line.empty()) {
    const std::string system = TrailingSystemError(line);
    return system.empty() ? "ffmpeg: " + line : system;
  }
  if (why == Failure::kWriteError && error != EPIPE) return std::string("writing to ffmpeg: ") + std::strerror(error);
  if (killed_) return "ffmpeg did not finish the file in time";
  if (status < 0) return "ffmpeg could not be waited for";
  if (WIFEXITED(status)) return "ffmpeg exited with code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("ffmpeg was killed (") + strsignal(WTERMSIG(status)) + ")";
  return "ffmpeg stopped";
}

std::int64_t RecorderHost::QuitSeenNs() {
  std::int64_t seen = quit_seen_ns_.load();
  if (seen == 0 && machine_->link.quit.load(std::memory_order_relaxed)) {
    const std::int64_t now = MonotonicNs();
    if (!quit_seen_ns_.compare_exchange_strong(seen, now)) return seen;
    finish_by_ns_ = now + FinishBudgetNs(now);
    return now;
  }
  return seen;
}

std::int64_t RecorderHost::FinishBudgetNs(std::int64_t now) {
  // The pace includes ffmpeg's start: one stopped early gets the most.
  const std::int64_t pace = (now - started_ns_) / static_cast<std::int64_t>(std::max<std::uint64_t>(1, frames_sent_));
  // Frames it may hold: ours, the pipe's, its queue's and x264's frame threads' (1.5 a core).
  const std::int64_t frame_bytes = static_cast<std::int64_t>(spec_.width) * spec_.height * 3 / 2;
  const std::int64_t held = kVideoBuffers + (1 << 20) / frame_bytes + kEncoderQueue +
                            3 * static_cast<std::int64_t>(std::max(1u, std::thread::hardware_concurrency())) / 2;
  if (pace > (kFinishMaxNs - kFinishBaseNs) / (2 * held)) return kFinishMaxNs;
  return kFinishBaseNs + 2 * held * pace;
}

bool RecorderHost::Abandoned() {
  if (failed_ || cut_ != Cut::kNone) return true;
  if (QuitSeenNs() == 0) return false;
  Cut none = Cut::kNone;
  if (g_stop_signals.load(std::memory_order_relaxed) >= 2) {
    cut_.compare_exchange_strong(none, Cut::kSecondSignal);
    return true;
  }
  const std::int64_t by = finish_by_ns_.load();
  if (by == 0 || MonotonicNs() <= by) return false;
  cut_.compare_exchange_strong(none, Cut::kOutstayed);
  return true;
}

int RecorderHost::FinishEncoder() {
  if (video_fd_ >= 0) close(video_fd_);
  if (audio_fd_ >= 0) close(audio_fd_);
  video_fd_ = audio_fd_ = -1;
  const std::int64_t closed_ns = MonotonicNs();
  int status = -1;
  std::int64_t kill_ns = 0;
  for (;;) {
    int s = 0;
    const pid_t r = waitpid(encoder_, &s, WNOHANG);
    if (r == encoder_) {
      status = s;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    const std::int64_t now = MonotonicNs();
    if (kill_ns == 0) {
      const std::int64_t seen = QuitSeenNs();
      const bool too_late = failed_ ? seen != 0 && now - seen > kFinishFailedNs : Abandoned();
      // After a stop the finishing time bounds the wait, not the stall limit.
      if (too_late || (seen == 0 && now - closed_ns > StallNs())) {
        kill(-encoder_, SIGKILL);  // its whole group: a wrapper's children too
        killed_ = true;
        kill_ns = now;
      }
    } else if (now - kill_ns > 200'000'000) {
      break;  // stuck in the kernel (a dead network disk): not waited for
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  encoder_reaped_ = true;
  messages_thread_.join();
  close(messages_fd_);
  return status;
}

void RecorderHost::Fail(Failure why, int error) {
  {
    std::lock_guard<std::mutex> lock(failure_mutex_);
    if (failure_ != Failure::kNone) return;
    failure_ = why;
    failure_errno_ = error;
  }
  failed_ = true;
  int none = 0;
  machine_->link.quit.compare_exchange_strong(none, 2);  // the show stops; what was written stays
  QuitSeenNs();
  std::lock_guard<std::mutex> lock(pool_mutex_);
  pool_cv_.notify_all();
}

// True when all of `buf` went in.
bool RecorderHost::Send(int fd, const std::vector<std::uint8_t>& buf) {
  const std::int64_t since = MonotonicNs();
  std::size_t done = 0;
  while (done < buf.size()) {
    const ssize_t n = write(fd, buf.data() + done, buf.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      last_taken_ns_ = MonotonicNs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      Fail(Failure::kWriteError, errno);  // EPIPE: ffmpeg is gone
      return false;
    }
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, kSliceMs);
    if (Abandoned()) return false;
    // Both pipes count: ffmpeg may be busy with the other one. After a stop,
    // Abandoned() says when it has had its time.
    if (QuitSeenNs() == 0 && MonotonicNs() - std::max(since, last_taken_ns_.load()) > StallNs()) {
      Fail(Failure::kStalled);
      return false;
    }
  }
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

void RecorderHost::FrameLoop() {
  HostLink& link = machine_->link;
  FrameScaler scaler(spec_.width, spec_.height);
  AudioMixer mixer;
  QuitWatch watch(*machine_);
  const std::size_t luma = static_cast<std::size_t>(spec_.width) * spec_.height;
  std::vector<std::int16_t> sound;
  // With --xray: the 16:9 view in 32-bit pixels, then scaled and converted.
  std::unique_ptr<XrayView> view;
  std::vector<std::uint32_t> view_pixels, scaled;
  if (spec_.xray) {
    view = std::make_unique<XrayView>();
    view_pixels.resize(static_cast<std::size_t>(kXrayViewWidth) * kXrayViewHeight);
    if (spec_.width != kXrayViewWidth) scaled.resize(luma);
  }
  for (;;) {
    const FramePacket* packet = TakeFrame(link, program_done_ ? 0 : kSliceMs);
    watch.Poll();
    if (!packet) {
      if (program_done_) break;
      continue;
    }
    // At a lower rate an emulated frame is shown by one output frame or by none.
    const bool shown = OutputFramesBefore(frames_ + 1, spec_.rate) > OutputFramesBefore(frames_, spec_.rate);
    std::vector<std::uint8_t> buf;
    if (!Stopping() && (!shown || TakeBuffer(&buf))) {
      if (frames_ == 0) first_frame_ = packet->number;
      if (view) {
        // Every frame goes through the view, so what changed since the last
        // shown frame is still marked at a lower rate.
        view->Compose(*packet, XrayInfoOf(link, spec_.rate > 0 ? spec_.rate : kFps), view_pixels.data());
      }
      if (shown && view) {
        const std::uint32_t* argb = view_pixels.data();
        if (!scaled.empty()) {
          scaler.Scale32(argb, kXrayViewWidth, kXrayViewHeight, kXrayViewWidth, scaled.data(), spec_.width);
          argb = scaled.data();
        }
        ArgbToYuv420(argb, spec_.width, spec_.height, buf.data(), buf.data() + luma, buf.data() + luma + luma / 4);
      } else if (shown) {
        scaler.ToYuv420(packet->frame, buf.data(), buf.data() + luma, buf.data() + luma + luma / 4);
      }
      sound.clear();
      const int n = mixer.TakeFrame(*packet, &sound);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(sound.data());
      audio_.Push(std::vector<std::uint8_t>(bytes, bytes + 4 * n));
      if (shown) {
        video_.Push(std::move(buf));
        ++video_frames_;
      }
      ++frames_;
    }
    ReleaseFrame(link);
    Progress(false);
  }
  if (!Abandoned() && frames_ > 0) {
    sound.clear();
    const int n = mixer.Finish(&sound);  // the last frame's sound
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sound.data());
    audio_.Push(std::vector<std::uint8_t>(bytes, bytes + 4 * n));
  }
  video_.Close();
  audio_.Close();
}

// Checks before the show starts that `path` can be recorded to, creating it
// when it is not there. False with `error` when it cannot.
bool ProbeOutput(const char* path, bool* created, struct stat* at_start, std::string* error) {
  // A pipe or device would take the stream, but the chapters are added by
  // reading the file back and replacing it.
  const char* not_a_file = "not a regular file (a recording needs a file it can read back for its chapters)";
  struct stat named;
  if (stat(path, &named) == 0 && !S_ISREG(named.st_mode)) {
    *error = S_ISDIR(named.st_mode) ? std::strerror(EISDIR) : not_a_file;
    return false;
  }
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  *created = fd >= 0;
  // Non-blocking: a FIFO put there since the check must not hang the open.
  if (fd < 0 && errno == EEXIST) fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  const bool regular = fstat(fd, at_start) == 0 && S_ISREG(at_start->st_mode);
  close(fd);
  if (!regular) *error = not_a_file;
  return regular;
}

int RecorderHost::Run(MachineState& machine, const std::function<int()>& program) {
  machine_ = &machine;
  const char* name = spec_.program.c_str();
  const char* path = spec_.path.c_str();
  // The file named is never removed unless this run created it: an older
  // one is written over in place by the encoder, then cut back to its whole
  // fragments, or replaced whole by the file with the chapters.
  bool created = false;
  struct stat at_start = {};
  std::string error;
  if (!ProbeOutput(path, &created, &at_start, &error)) {
    std::fprintf(stderr, "%s: cannot record to %s: %s\n", name, path, error.c_str());
    return 2;
  }
  // Nothing playable was written: a file this run created goes; an older
  // one stays as it was, or empty when the encoder had written over it.
  auto discard_output = [&] {
    struct stat now = {};
    if (stat(path, &now) != 0 || now.st_dev != at_start.st_dev || now.st_ino != at_start.st_ino) return;
    if (created) {
      unlink(path);
    } else if (now.st_size != at_start.st_size || now.st_mtim.tv_sec != at_start.st_mtim.tv_sec ||
               now.st_mtim.tv_nsec != at_start.st_mtim.tv_nsec) {
      if (truncate(path, 0) != 0) return;  // as the encoder left it, then
    }
  };
  const StopSignalCount signals;
  if (!StartEncoder(&error)) {
    discard_output();
    std::fprintf(stderr, "%s: cannot record: %s\n", name, error.c_str());
    return 2;
  }
  tty_ = isatty(2);
  started_ns_ = MonotonicNs();
  const std::size_t frame_bytes = static_cast<std::size_t>(spec_.width) * spec_.height * 3 / 2;
  for (int i = 0; i < kVideoBuffers; ++i) pool_.emplace_back(frame_bytes);

  machine.link.memory_every = spec_.xray ? 1 : 0;
  machine.link.wants_frames = true;
  std::thread video_writer([this] { Writer(video_fd_, video_, true); });
  std::thread audio_writer([this] { Writer(audio_fd_, audio_, false); });
  std::thread frames([this] { FrameLoop(); });
  int code = 0;
  std::exception_ptr failure;
  try {
    code = program();
  } catch (...) {
    failure = std::current_exception();
  }
  program_done_ = true;
  frames.join();
  video_writer.join();
  audio_writer.join();
  video_fd_ = audio_fd_ = -1;  // closed by their writers
  machine.link.wants_frames = false;
  if (frames_ == 0 && !failed_) {
    kill(-encoder_, SIGKILL);
    FinishEncoder();
    discard_output();
    // A --scene that never began: ProgramMain says so.
    if (!machine.link.unseen) std::fprintf(stderr, "%s: nothing recorded: the program ended before its first frame\n", name);
    if (failure) std::rethrow_exception(failure);
    return code;
  }
  const int status = FinishEncoder();
  if (frames_ > 0) Progress(true);
  const double rate = spec_.rate ? spec_.rate : kFps;
  const bool stopped = QuitSeenNs() != 0;
  if (failed_ || killed_ || status != 0 || stopped) {
    // The whole fragments written play: the file is cut back to them.
    const bool whole = !failed_ && !killed_ && status == 0;
    Mp4Prefix kept;
    std::string scan_error;
    std::string outcome;
    if (!ScanFragments(spec_.path, kVideoTrack, &kept, &scan_error)) {
      outcome = spec_.path + " cannot be read back: " + scan_error;
    } else if (kept.samples == 0) {
      discard_output();
      outcome = "nothing was kept";
    } else {
      if (!whole && truncate(path, static_cast<off_t>(kept.bytes)) != 0) kept.bytes = 0;
      char text[96];
      std::snprintf(text, sizeof text, whole ? " holds the first %.2f s of the show (%llu frames), without chapters"
                                             : " keeps the first %.1f s",
                    static_cast<double>(kept.samples) / rate, static_cast<unsigned long long>(kept.samples));
      outcome = spec_.path + text;
    }
    std::string what;
    if (whole) {
      what = "recording stopped: ";  // at a stop, and the encoder finished the file
    } else if (!failed_ && cut_ == Cut::kSecondSignal) {
      what = "recording cut short by a second signal; ";
    } else if (!failed_ && cut_ == Cut::kOutstayed) {
      char text[96];
      std::snprintf(text, sizeof text, "recording cut short: ffmpeg did not finish the file within %.1f s of the stop; ",
                    static_cast<double>(finish_by_ns_ - quit_seen_ns_) / 1e9);
      what = text;
    } else {
      what = "recording failed: " + FailureText(status) + "; ";
    }
    std::fprintf(stderr, "%s: %s%s\n", name, what.c_str(), outcome.c_str());
    if (failure) std::rethrow_exception(failure);
    // A stop asked for (Ctrl-C) keeps its own code; a failure of the recording is 2.
    return whole ? code : failed_ || code == 0 ? 2 : code;
  }
  // Chapters for a show that ran to its end.
  std::string chapters_note;
  const std::vector<Chapter> chapters = ChaptersFor(machine.scenes, first_frame_, frames_, spec_.rate);
  std::string chapter_error;
  if (!chapters.empty()) {
    if (AddChapters(spec_.path, chapters, machine.link.quit, &chapter_error))
      chapters_note = ", " + std::to_string(chapters.size()) + " chapters";
    else
      std::fprintf(stderr, "%s: the recording has no chapters: %s\n", name, chapter_error.c_str());
  }
  const std::string rate_note = spec_.rate ? " at " + std::to_string(spec_.rate) + " fps" : "";
  std::fprintf(stderr, "%s: recorded %llu frames%s (%.2f s%s) to %s\n", name,
               static_cast<unsigned long long>(video_frames_), rate_note.c_str(), static_cast<double>(frames_) / kFps,
               chapters_note.c_str(), path);
  if (failure) std::rethrow_exception(failure);
  return code;
}

}  // namespace

std::unique_ptr<Host> MakeRecorderHost(const RecordSpec& spec) { return std::make_unique<RecorderHost>(spec); }

}  // namespace platform
