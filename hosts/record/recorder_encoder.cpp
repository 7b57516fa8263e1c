// ffmpeg and its pipes: the process started with a pipe for each input and
// one for its error lines, the writes that feed it and their stall limit,
// and its finish after a stop (a budget from its pace, cut short by a
// second signal or when it outstays it).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "hosts/host_support.h"
#include "hosts/record/recorder_host.h"

namespace hosts {
namespace {

// The count StopSignalCount keeps, and the show's handlers it passes each signal on to.
std::atomic<int> g_stop_signals{0};
struct sigaction g_show_on_int, g_show_on_term;

void CountStopSignal(int sig) {
  g_stop_signals.fetch_add(1, std::memory_order_relaxed);
  (sig == SIGINT ? g_show_on_int : g_show_on_term).sa_handler(sig);
}

// Only a plain handler is wrapped: without one a signal ends the process
// (or nothing), and there is no finish to cut short.
bool Chain(int sig, struct sigaction* show) {
  if (sigaction(sig, nullptr, show) != 0 || (show->sa_flags & SA_SIGINFO) || show->sa_handler == SIG_DFL ||
      show->sa_handler == SIG_IGN)
    return false;
  struct sigaction counting = *show;
  counting.sa_handler = CountStopSignal;
  return sigaction(sig, &counting, nullptr) == 0;
}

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

}  // namespace

StopSignalCount::StopSignalCount() {
  g_stop_signals = 0;
  int_ = Chain(SIGINT, &g_show_on_int);
  term_ = Chain(SIGTERM, &g_show_on_term);
}

StopSignalCount::~StopSignalCount() {
  if (int_) sigaction(SIGINT, &g_show_on_int, nullptr);
  if (term_) sigaction(SIGTERM, &g_show_on_term, nullptr);
}

int StopSignalCount::Seen() { return g_stop_signals.load(std::memory_order_relaxed); }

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

std::int64_t RecorderHost::QuitSeenNs() {
  std::int64_t seen = quit_seen_ns_.load();
  if (seen == 0 && show_->link.quit.load(std::memory_order_relaxed)) {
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
  if (StopSignalCount::Seen() >= 2) {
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
  show_->link.quit.compare_exchange_strong(none, 2);  // the show stops; what was written stays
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

}  // namespace hosts
