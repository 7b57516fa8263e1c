// The recorder's run: the file checked before the show starts, ffmpeg
// started, the program run beside the frame and writer threads, then the
// end of the run (recorder_report.cpp). recorder_host.h tells how the parts
// work together.
#include "hosts/record/recorder_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "hosts/host_support.h"
#include "hosts/xray/xray_view.h"

namespace hosts {

bool RecordTarget::Probe(std::string* error) {
  const char* file = path.c_str();
  // A pipe or device would take the stream, but the chapters are added by
  // reading the file back and replacing it.
  const char* not_a_file = "not a regular file (a recording needs a file it can read back for its chapters)";
  struct stat named;
  if (stat(file, &named) == 0 && !S_ISREG(named.st_mode)) {
    *error = S_ISDIR(named.st_mode) ? std::strerror(EISDIR) : not_a_file;
    return false;
  }
  int fd = open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  created = fd >= 0;
  // Non-blocking: a FIFO put there since the check must not hang the open.
  if (fd < 0 && errno == EEXIST) fd = open(file, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  const bool regular = fstat(fd, &at_start) == 0 && S_ISREG(at_start.st_mode);
  close(fd);
  if (!regular) *error = not_a_file;
  return regular;
}

void RecordTarget::Discard() const {
  const char* file = path.c_str();
  struct stat now = {};
  if (stat(file, &now) != 0 || now.st_dev != at_start.st_dev || now.st_ino != at_start.st_ino) return;
  if (created) {
    unlink(file);
  } else if (now.st_size != at_start.st_size || now.st_mtim.tv_sec != at_start.st_mtim.tv_sec ||
             now.st_mtim.tv_nsec != at_start.st_mtim.tv_nsec) {
    if (truncate(file, 0) != 0) return;  // as the encoder left it, then
  }
}

RecorderHost::RecorderHost(RecordSpec spec) : spec_(std::move(spec)) {
  if (spec_.xray) {
    // The x-ray view at a whole multiple, so the panel's text stays sharp.
    const int n = std::max(1, spec_.height / kXrayViewHeight);
    spec_.width = kXrayViewWidth * n;
    spec_.height = kXrayViewHeight * n;
  }
}

int RecorderHost::Run(pc::ShowState& show, const std::function<int()>& program) {
  show_ = &show;
  const char* name = spec_.program.c_str();
  // The file named is never removed unless this run created it: an older
  // one is written over in place by the encoder, then cut back to its whole
  // fragments, or replaced whole by the file with the chapters.
  RecordTarget target{spec_.path};
  std::string error;
  if (!target.Probe(&error)) {
    std::fprintf(stderr, "%s: cannot record to %s: %s\n", name, target.path.c_str(), error.c_str());
    return 2;
  }
  const StopSignalCount signals;
  if (!StartEncoder(&error)) {
    target.Discard();
    std::fprintf(stderr, "%s: cannot record: %s\n", name, error.c_str());
    return 2;
  }
  std::exception_ptr failure;
  const int code = Record(program, &failure);
  const int result = frames_ == 0 && !failed_ ? EndUnrecorded(target, code) : EndRecorded(target, code);
  if (failure) std::rethrow_exception(failure);
  return result;
}

int RecorderHost::Record(const std::function<int()>& program, std::exception_ptr* failure) {
  pc::HostLink& link = show_->link;
  tty_ = isatty(2);
  started_ns_ = MonotonicNs();
  const std::size_t frame_bytes = static_cast<std::size_t>(spec_.width) * spec_.height * 3 / 2;
  for (int i = 0; i < kVideoBuffers; ++i) pool_.emplace_back(frame_bytes);

  link.memory_every = spec_.xray ? 1 : 0;
  link.wants_frames = true;
  std::thread video_writer([this] { Writer(video_fd_, video_, true); });
  std::thread audio_writer([this] { Writer(audio_fd_, audio_, false); });
  std::thread frames([this] { FrameLoop(); });
  int code = 0;
  try {
    code = program();
  } catch (...) {
    *failure = std::current_exception();
  }
  program_done_ = true;
  frames.join();
  video_writer.join();
  audio_writer.join();
  video_fd_ = audio_fd_ = -1;  // closed by their writers
  link.wants_frames = false;
  return code;
}

std::unique_ptr<Host> MakeRecorderHost(const RecordSpec& spec) { return std::make_unique<RecorderHost>(spec); }

}  // namespace hosts
