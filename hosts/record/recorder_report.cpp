// The end of a run and what it says: a run that recorded nothing, one cut
// short (a stop, a failure, an encoder that outstayed its finish) and cut
// back to its whole fragments, and a show recorded to its end, with a
// chapter for each scene.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hosts/record/mp4_chapters.h"
#include "hosts/record/mp4_fragments.h"
#include "hosts/record/recorder_host.h"

namespace hosts {
namespace {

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

}  // namespace

int RecorderHost::EndUnrecorded(const RecordTarget& target, int code) {
  kill(-encoder_, SIGKILL);
  FinishEncoder();
  target.Discard();
  // A --scene that never began: ProgramMain says so.
  if (!show_->link.unseen)
    std::fprintf(stderr, "%s: nothing recorded: the program ended before its first frame\n", spec_.program.c_str());
  return code;
}

int RecorderHost::EndRecorded(const RecordTarget& target, int code) {
  const int status = FinishEncoder();
  if (frames_ > 0) Progress(true);
  const bool stopped = QuitSeenNs() != 0;
  if (failed_ || killed_ || status != 0 || stopped) return ReportCutShort(target, status, code);
  ReportRecorded();
  return code;
}

int RecorderHost::ReportCutShort(const RecordTarget& target, int status, int code) {
  // The whole fragments written play: the file is cut back to them.
  const bool whole = !failed_ && !killed_ && status == 0;
  const std::string outcome = KeptText(target, whole);
  const std::string what = CutShortText(status, whole);
  std::fprintf(stderr, "%s: %s%s\n", spec_.program.c_str(), what.c_str(), outcome.c_str());
  // A stop asked for (Ctrl-C) keeps its own code; a failure of the recording is 2.
  return whole ? code : failed_ || code == 0 ? 2 : code;
}

// What the file keeps, once cut back to its whole fragments.
std::string RecorderHost::KeptText(const RecordTarget& target, bool whole) {
  const double rate = spec_.rate ? spec_.rate : kFps;
  Mp4Prefix kept;
  std::string scan_error;
  if (!ScanFragments(spec_.path, kVideoTrack, &kept, &scan_error))
    return spec_.path + " cannot be read back: " + scan_error;
  if (kept.samples == 0) {
    target.Discard();
    return "nothing was kept";
  }
  if (!whole && truncate(target.path.c_str(), static_cast<off_t>(kept.bytes)) != 0) kept.bytes = 0;
  char text[96];
  std::snprintf(text, sizeof text, whole ? " holds the first %.2f s of the show (%llu frames), without chapters"
                                         : " keeps the first %.1f s",
                static_cast<double>(kept.samples) / rate, static_cast<unsigned long long>(kept.samples));
  return spec_.path + text;
}

// Why the recording ended early.
std::string RecorderHost::CutShortText(int status, bool whole) {
  if (whole) return "recording stopped: ";  // at a stop, and the encoder finished the file
  if (!failed_ && cut_ == Cut::kSecondSignal) return "recording cut short by a second signal; ";
  if (!failed_ && cut_ == Cut::kOutstayed) {
    char text[96];
    std::snprintf(text, sizeof text, "recording cut short: ffmpeg did not finish the file within %.1f s of the stop; ",
                  static_cast<double>(finish_by_ns_ - quit_seen_ns_) / 1e9);
    return text;
  }
  return "recording failed: " + FailureText(status) + "; ";
}

// A show that ran to its end: its chapters, then what was recorded.
void RecorderHost::ReportRecorded() {
  const std::string chapters_note = ChaptersNote();
  const std::string rate_note = spec_.rate ? " at " + std::to_string(spec_.rate) + " fps" : "";
  std::fprintf(stderr, "%s: recorded %llu frames%s (%.2f s%s) to %s\n", spec_.program.c_str(),
               static_cast<unsigned long long>(video_frames_), rate_note.c_str(), static_cast<double>(frames_) / kFps,
               chapters_note.c_str(), spec_.path.c_str());
}

// A chapter for each scene, added to the file: ", N chapters", or "" when
// there are none or they could not be added (said on a line of its own).
std::string RecorderHost::ChaptersNote() {
  const std::vector<Chapter> chapters = ChaptersFor(show_->scenes, first_frame_, frames_, spec_.rate);
  if (chapters.empty()) return "";
  std::string chapter_error;
  if (AddChapters(spec_.path, chapters, show_->link.quit, &chapter_error))
    return ", " + std::to_string(chapters.size()) + " chapters";
  std::fprintf(stderr, "%s: the recording has no chapters: %s\n", spec_.program.c_str(), chapter_error.c_str());
  return "";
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

}  // namespace hosts
