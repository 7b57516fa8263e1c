#include "hosts/record/mp4_chapters.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "pc/child_input.h"
#include "pc/machine.h"

namespace hosts {
namespace {

// The machine's frame: 359200 dots at 25.175 MHz.
constexpr std::int64_t kFrameDots = 359200;
constexpr std::int64_t kDotRate = 25175000;  // Hz

// The emulated frame that first shows what was drawn at virtual time `t_ns`:
// the first retrace after it.
std::uint64_t FirstFrameAfter(std::int64_t t_ns) {
  std::uint64_t n = t_ns <= 0 ? 0 : static_cast<std::uint64_t>(t_ns / (kFrameDots * 1000000000 / kDotRate));
  while (n > 0 && pc::Machine::RetraceStart(n - 1) > t_ns) --n;
  while (pc::Machine::RetraceStart(n) <= t_ns) ++n;
  return n;
}

// Where output frame `output_frames` starts, in whole milliseconds rounded
// up (an MP4's chapters count milliseconds): a player seeking to a chapter
// lands on the frame that starts it, not on the one before.
std::int64_t OutputMilliseconds(std::uint64_t output_frames, int rate) {
  __extension__ typedef __int128 Wide;
  const Wide num = static_cast<Wide>(output_frames) * 1000 * (rate ? 1 : kFrameDots);
  const Wide den = rate ? rate : kDotRate;
  return static_cast<std::int64_t>((num + den - 1) / den);
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n') out += '\\';
    out += c;
  }
  return out;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new file next to `near` (same folder, so a rename replaces atomically); "" on failure.
std::string MakeTemporary(const std::string& near, const char* suffix, int* fd) {
  const std::filesystem::path p(near);
  std::string pattern = (p.parent_path() / ("." + p.filename().string() + "-XXXXXX" + suffix)).string();
  *fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
  return *fd < 0 ? std::string() : pattern;
}

}  // namespace

std::uint64_t OutputFramesBefore(std::uint64_t k, int rate) {
  if (rate == 0) return k;
  __extension__ typedef __int128 Wide;
  const Wide num = static_cast<Wide>(k) * rate * kFrameDots;
  return static_cast<std::uint64_t>((num + kDotRate - 1) / kDotRate);  // ceil(k * rate / 70.086)
}

std::vector<Chapter> ChaptersFor(const pc::SceneLog& log, std::uint64_t first_frame, std::uint64_t frame_count,
                                 int rate) {
  const std::uint64_t last = first_frame + frame_count;  // one past the recording's last frame
  // Start and end of each scene in emulated frames, in the order they began.
  struct Span {
    std::string title;
    std::uint64_t from, to;
  };
  std::vector<Span> spans;
  const std::uint32_t n = pc::BelievableScenes(log);
  for (std::uint32_t i = 0; i < n; ++i) {
    const pc::SceneEvent& e = log.events[i];
    const std::string name(e.name, strnlen(e.name, sizeof e.name));
    const std::uint64_t frame = FirstFrameAfter(e.time_ns);
    if (e.begin) {
      if (!spans.empty() && spans.back().to > frame) spans.back().to = frame;  // ended unannounced
      spans.push_back({name, frame, last});
    } else if (!spans.empty() && spans.back().title == name) {
      spans.back().to = std::min(spans.back().to, frame);
    }
  }
  std::vector<Chapter> chapters;
  for (const Span& s : spans) {
    const std::uint64_t from = std::max(s.from, first_frame), to = std::min(s.to, last);
    if (from >= last || to < from || (to == from && s.from < first_frame)) continue;  // not in the recording
    chapters.push_back({s.title, OutputMilliseconds(OutputFramesBefore(from - first_frame, rate), rate),
                        OutputMilliseconds(OutputFramesBefore(to - first_frame, rate), rate)});
  }
  return chapters;
}

std::string FfmetadataText(const std::vector<Chapter>& chapters) {
  std::string text = ";FFMETADATA1\n";
  for (const Chapter& c : chapters) {
    text += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(c.start_ms) + "\nEND=" +
            std::to_string(c.end_ms) + "\ntitle=" + Escaped(c.title) + "\n";
  }
  return text;
}

bool AddChapters(const std::string& path, const std::vector<Chapter>& chapters, const std::atomic<int>& quit,
                 std::string* error) {
  struct stat original = {};
  if (stat(path.c_str(), &original) != 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  int meta_fd = -1, out_fd = -1;
  const std::string meta = MakeTemporary(path, ".txt", &meta_fd);
  std::string out = meta.empty() ? std::string() : MakeTemporary(path, ".mp4", &out_fd);
  auto clean_up = [&] {
    if (meta_fd >= 0) close(meta_fd);
    if (out_fd >= 0) close(out_fd);
    if (!meta.empty()) unlink(meta.c_str());
    if (!out.empty()) unlink(out.c_str());
  };
  if (out.empty() || !WriteAll(meta_fd, FfmetadataText(chapters))) {
    *error = std::string("cannot write beside the recording: ") + std::strerror(errno);
    clean_up();
    return false;
  }
  fchmod(out_fd, original.st_mode & 07777);
  const char* argv[] = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
                        "-i", path.c_str(), "-f", "ffmetadata", "-i", meta.c_str(),
                        "-map", "0", "-map_chapters", "1", "-codec", "copy",
                        // The time line as it was: the edit list that hides the AAC
                        // priming keeps the sound on the pictures, with the first at 0.
                        "-copyts",
                        "-movflags", "+faststart", "-f", "mp4", out.c_str(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // Ctrl-C reaches the show, which then decides
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execvp("ffmpeg", const_cast<char* const*>(argv));
    _exit(127);
  }
  if (pid < 0) {
    *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
    clean_up();
    return false;
  }
  int status = 0;
  bool stopped = false;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    if (!stopped && quit.load(std::memory_order_relaxed)) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      stopped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (stopped || status != 0) {
    *error = stopped ? "stopped" : "ffmpeg could not write the chapters";
    clean_up();
    return false;
  }
  if (rename(out.c_str(), path.c_str()) != 0) {
    *error = std::string("cannot replace the recording: ") + std::strerror(errno);
    clean_up();
    return false;
  }
  close(out_fd);
  out_fd = -1;
  out.clear();  // it is the recording now
  clean_up();
  return true;
}

}  // namespace hosts
