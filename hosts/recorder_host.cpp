// The recorder: every frame and its sound into an MP4 through the ffmpeg
// program. Time comes from the machine, so nothing is dropped however slow
// the encoder is: the show simply waits for it.
//
//   main thread     runs the program
//   frame thread    each frame packet: picture to YUV 4:2:0 at the output
//                   size, sound (684 or 685 pairs at 48 kHz) from the mixer
//   video writer    YUV frames into ffmpeg's first input pipe
//   audio writer    sound into its second input pipe
// Each pipe has its own writer: ffmpeg reads its inputs in turn and would
// stall a single writer blocked on the other pipe.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/audio_mixer.h"
#include "hosts/frame_link.h"
#include "hosts/frame_scaler.h"
#include "hosts/host.h"
#include "hosts/host_support.h"
#include "pc/machine.h"

namespace platform {
namespace {

constexpr int kVideoBuffers = 6;  // frames converted ahead of the encoder
constexpr int kVideoFd = 3;       // ffmpeg's pipe:3
constexpr int kAudioFd = 4;       // ffmpeg's pipe:4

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

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

class RecorderHost : public Host {
 public:
  explicit RecorderHost(RecordSpec spec) : spec_(std::move(spec)) {}
  int Run(MachineState& machine, const std::function<int()>& program) override;

 private:
  bool StartEncoder(std::string* error);
  int FinishEncoder();  // ffmpeg's exit status, or -1
  void FrameLoop();
  void Writer(int fd, ByteQueue& queue, bool returns_buffers);
  void Fail();
  void Progress(bool last);
  std::string EncoderMessage();

  RecordSpec spec_;
  MachineState* machine_ = nullptr;
  pid_t encoder_ = -1;
  int video_fd_ = -1, audio_fd_ = -1, messages_fd_ = -1;
  std::thread messages_thread_;
  std::mutex messages_mutex_;
  std::string messages_;  // ffmpeg's own error lines

  ByteQueue video_, audio_;
  std::mutex pool_mutex_;
  std::condition_variable pool_cv_;
  std::vector<std::vector<std::uint8_t>> pool_;
  std::atomic<bool> program_done_{false};
  std::atomic<bool> failed_{false};
  std::uint64_t frames_ = 0;
  std::int64_t started_ns_ = 0, last_progress_ns_ = 0;
  bool tty_ = false;
};

std::vector<std::string> EncoderArgs(const RecordSpec& spec) {
  const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
  return {
      "ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
      // Raw inputs need no probing; with it ffmpeg waits on one pipe while the other fills.
      "-thread_queue_size", "64", "-probesize", "32", "-analyzeduration", "0",
      "-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", size, "-framerate", "25175000/359200",
      "-i", "pipe:" + std::to_string(kVideoFd),
      "-thread_queue_size", "256", "-probesize", "32", "-analyzeduration", "0",
      "-f", "s16le", "-ar", "48000", "-ac", "2", "-i", "pipe:" + std::to_string(kAudioFd),
      "-map", "0:v:0", "-map", "1:a:0",
      // ultrafast keeps a 1600x1200 show at real time on two cores (veryfast needs
      // more than two); its lack of deblocking suits the sharp pixel blocks.
      "-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p",
      "-color_range", "tv", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
      "-c:a", "aac", "-b:a", "192k",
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
  video_fd_ = video[1];
  audio_fd_ = audio[1];
  messages_fd_ = messages[0];
  messages_thread_ = std::thread([this] {
    char buf[4096];
    ssize_t got;
    while ((got = read(messages_fd_, buf, sizeof buf)) > 0 || (got < 0 && errno == EINTR)) {
      if (got <= 0) continue;
      std::lock_guard<std::mutex> lock(messages_mutex_);
      messages_.append(buf, static_cast<std::size_t>(got));
      if (messages_.size() > 16384) messages_.erase(0, messages_.size() - 8192);
    }
  });
  return true;
}

std::string RecorderHost::EncoderMessage() {
  std::lock_guard<std::mutex> lock(messages_mutex_);
  std::string m = messages_;
  while (!m.empty() && (m.back() == '\n' || m.back() == '\r' || m.back() == ' ')) m.pop_back();
  const std::size_t nl = m.find_last_of('\n');
  return nl == std::string::npos ? m : m.substr(nl + 1);
}

int RecorderHost::FinishEncoder() {
  if (video_fd_ >= 0) close(video_fd_);
  if (audio_fd_ >= 0) close(audio_fd_);
  video_fd_ = audio_fd_ = -1;
  int status = 0;
  while (waitpid(encoder_, &status, 0) < 0 && errno == EINTR) {
  }
  messages_thread_.join();
  close(messages_fd_);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RecorderHost::Fail() {
  if (failed_.exchange(true)) return;
  int none = 0;
  machine_->link.quit.compare_exchange_strong(none, 2);  // the show stops; the recording is lost
}

void RecorderHost::Writer(int fd, ByteQueue& queue, bool returns_buffers) {
  std::vector<std::uint8_t> buf;
  while (queue.Pop(&buf)) {
    if (!failed_ && !WriteAll(fd, buf.data(), buf.size())) Fail();
    if (returns_buffers) {
      std::lock_guard<std::mutex> lock(pool_mutex_);
      pool_.push_back(std::move(buf));
      pool_cv_.notify_all();
    }
  }
}

void RecorderHost::Progress(bool last) {
  const std::int64_t now = MonotonicNs();
  if (!last && now - last_progress_ns_ < 500000000) return;
  last_progress_ns_ = now;
  if (!tty_) return;
  const double virtual_s = static_cast<double>(frames_) * 359200.0 / 25175000.0;
  const double wall_s = static_cast<double>(now - started_ns_) / 1e9;
  const std::string file = spec_.path.substr(spec_.path.rfind('/') + 1);
  std::fprintf(stderr, "\rrecording %s: %.1f s, %llu frames, %.2fx real time ", file.c_str(), virtual_s,
               static_cast<unsigned long long>(frames_), wall_s > 0 ? virtual_s / wall_s : 0.0);
  if (last) std::fputc('\n', stderr);
}

void RecorderHost::FrameLoop() {
  HostLink& link = machine_->link;
  FrameScaler scaler(spec_.width, spec_.height);
  AudioMixer mixer;
  QuitWatch watch(*machine_);
  const std::size_t luma = static_cast<std::size_t>(spec_.width) * spec_.height;
  std::vector<std::int16_t> sound;
  for (;;) {
    const FramePacket* packet = TakeFrame(link, program_done_ ? 0 : 20);
    watch.Poll();
    if (!packet) {
      if (program_done_) break;
      continue;
    }
    if (!failed_) {
      std::vector<std::uint8_t> buf;
      {
        std::unique_lock<std::mutex> lock(pool_mutex_);
        pool_cv_.wait(lock, [&] { return !pool_.empty(); });
        buf = std::move(pool_.back());
        pool_.pop_back();
      }
      scaler.ToYuv420(packet->frame, buf.data(), buf.data() + luma, buf.data() + luma + luma / 4);
      sound.clear();
      const int n = mixer.TakeFrame(*packet, &sound);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(sound.data());
      audio_.Push(std::vector<std::uint8_t>(bytes, bytes + 4 * n));
      video_.Push(std::move(buf));
      ++frames_;
    }
    ReleaseFrame(link);
    Progress(false);
  }
  if (!failed_ && frames_ > 0) {
    sound.clear();
    const int n = mixer.Finish(&sound);  // the last frame's sound
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sound.data());
    audio_.Push(std::vector<std::uint8_t>(bytes, bytes + 4 * n));
  }
  video_.Close();
  audio_.Close();
}

int RecorderHost::Run(MachineState& machine, const std::function<int()>& program) {
  machine_ = &machine;
  const char* name = spec_.program.c_str();
  // Make sure the file can be written before the show starts (an older
  // file of that name stays until ffmpeg replaces it).
  struct stat before = {};
  const bool existed = stat(spec_.path.c_str(), &before) == 0;
  // What is left of a failed recording goes; a file ffmpeg never touched stays.
  auto remove_output = [&] {
    struct stat now = {};
    if (stat(spec_.path.c_str(), &now) != 0) return;
    if (existed && now.st_ino == before.st_ino && now.st_size == before.st_size &&
        now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
      return;
    unlink(spec_.path.c_str());
  };
  const int probe = open(spec_.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (probe < 0) {
    std::fprintf(stderr, "%s: cannot record to %s: %s\n", name, spec_.path.c_str(), std::strerror(errno));
    return 2;
  }
  close(probe);
  std::string error;
  if (!StartEncoder(&error)) {
    remove_output();
    std::fprintf(stderr, "%s: cannot record: %s\n", name, error.c_str());
    return 2;
  }
  tty_ = isatty(2);
  started_ns_ = MonotonicNs();
  const std::size_t frame_bytes = static_cast<std::size_t>(spec_.width) * spec_.height * 3 / 2;
  for (int i = 0; i < kVideoBuffers; ++i) pool_.emplace_back(frame_bytes);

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
  machine.link.wants_frames = false;
  if (frames_ == 0 && !failed_) {
    kill(encoder_, SIGKILL);
    FinishEncoder();
    remove_output();
    std::fprintf(stderr, "%s: nothing recorded: the program ended before its first frame\n", name);
    if (failure) std::rethrow_exception(failure);
    return code;
  }
  const int status = FinishEncoder();
  if (frames_ > 0) Progress(true);
  if (failed_ || status != 0) {
    remove_output();
    const std::string why = EncoderMessage();
    std::fprintf(stderr, "%s: recording failed: ffmpeg %s%s\n", name,
                 status > 0 ? ("exited with code " + std::to_string(status)).c_str() : "stopped",
                 why.empty() ? "" : (": " + why).c_str());
    return 2;
  }
  std::fprintf(stderr, "%s: recorded %llu frames (%.2f s) to %s\n", name, static_cast<unsigned long long>(frames_),
               static_cast<double>(frames_) * 359200.0 / 25175000.0, spec_.path.c_str());
  if (failure) std::rethrow_exception(failure);
  return code;
}

}  // namespace

std::unique_ptr<Host> MakeRecorderHost(const RecordSpec& spec) { return std::make_unique<RecorderHost>(spec); }

}  // namespace platform
