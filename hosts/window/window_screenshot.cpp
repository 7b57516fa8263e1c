/*
 * Writes F12's two PNGs of a frame off the calling thread. Start picks the next free names; a
 * writer thread then scales the frame to 1600x1200 RGB and writes the raw indexed picture and the
 * scaled one, leaving its error, short reason and done flag in a heap-held Job. Finish joins the
 * thread once it is done (or at once with `wait`), prints one line to stderr and drops the Job, so
 * Start may run again.
 */
#include "hosts/window/window_screenshot.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "hosts/picture/frame_scaler.h"
#include "hosts/picture/png_writer.h"

namespace hosts {
namespace {

constexpr int kShotWidth = 1600;  // aspect-correct: 320x200 as 5x6 blocks
constexpr int kShotHeight = 1200;

}  // namespace

ScreenshotNames NextScreenshotNames(const std::string& dir, const std::string& stem) {
  namespace fs = std::filesystem;
  ScreenshotNames names;
  // If every number through 9999 is taken, the loop ends with the names for 9999; exists() with an
  // error code gives false on failure, so a check that fails counts as free.
  for (int n = 1; n < 10000; ++n) {
    char number[16];  // room for any int: no optimiser warns of a cut name
    std::snprintf(number, sizeof number, "-%04d", n);
    names.name = stem + number + ".png";
    names.raw = fs::path(dir) / names.name;
    names.wide = fs::path(dir) / (stem + number + "-4x3.png");
    std::error_code error;
    if (!fs::exists(names.raw, error) && !fs::exists(names.wide, error)) break;
  }
  return names;
}

ScreenshotWriter::~ScreenshotWriter() {
  if (job_ && job_->writer.joinable()) job_->writer.join();
}

void ScreenshotWriter::Start(std::shared_ptr<const pc::Frame> frame, const std::string& dir, const std::string& stem) {
  namespace fs = std::filesystem;
  auto job = std::make_unique<Job>();
  job->names = NextScreenshotNames(dir, stem);
  // The thread keeps this raw pointer, and moving the unique_ptr into job_ leaves the Job where it
  // is. Replacing a Job whose thread was never joined destroys a joinable std::thread, which
  // terminates the program.
  Job* s = job.get();
  s->writer = std::thread([s, frame, dir = fs::path(dir)] {
    std::error_code made;
    fs::create_directories(dir, made);
    const std::string& raw = s->names.raw;
    if (made) {
      s->error = "cannot write " + raw + ": " + made.message();
      s->reason = made.message();
    } else {
      std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kShotWidth) * kShotHeight * 3);
      FrameScaler(kShotWidth, kShotHeight).ToRgb(*frame, rgb.data());
      // A picture that fails is never left cut off, and nothing else is removed.
      if (!png::WriteIndexed(raw, frame->width, frame->height, frame->pixels, frame->palette, &s->error) ||
          !png::WriteRgb(s->names.wide, kShotWidth, kShotHeight, rgb.data(), &s->error)) {
        // The reason is the text after the last ": ", so "cannot write x.png: Not a directory"
        // gives "Not a directory".
        const std::size_t cause = s->error.rfind(": ");
        s->reason = cause == std::string::npos ? s->error : s->error.substr(cause + 2);
        if (s->error.find(dir.string()) == std::string::npos) s->error = "cannot write " + raw + ": " + s->error;
      }
    }
    s->done = true;
  });
  job_ = std::move(job);
}

ScreenshotWriter::Outcome ScreenshotWriter::Finish(bool wait, const std::string& program) {
  if (!job_ || (!wait && !job_->done)) return {};
  job_->writer.join();
  const Job& s = *job_;
  Outcome outcome{true, s.error.empty(), s.names.name, s.reason};
  if (!outcome.ok)
    std::fprintf(stderr, "%s: screenshot failed: %s\n", program.c_str(), s.error.c_str());
  else
    std::fprintf(stderr, "%s: screenshot %s and %s\n", program.c_str(), s.names.raw.c_str(), s.names.wide.c_str());
  job_.reset();
  return outcome;
}

}  // namespace hosts
