// F12's pictures: the frame shown, raw and aspect-corrected, under the next
// free number, written on a thread of their own, as encoding takes longer
// than the sound queue lasts. One at a time: the next name depends on the
// files written. No SDL here.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "pc/scanout.h"

namespace hosts {

// The first pair of names `dir`/`stem`-NNNN.png and -NNNN-4x3.png of which
// neither file is there.
struct ScreenshotNames {
  std::string name;       // the raw picture's file name, for the notice
  std::string raw, wide;  // paths
};
ScreenshotNames NextScreenshotNames(const std::string& dir, const std::string& stem);

class ScreenshotWriter {
 public:
  ~ScreenshotWriter();

  // Starts writing `frame` (which it takes over) into `dir`, to the next names after `stem`.
  void Start(std::shared_ptr<const pc::Frame> frame, const std::string& dir, const std::string& stem);

  struct Outcome {
    bool finished = false;  // a screenshot was written or failed
    bool ok = false;
    std::string name;       // the raw picture's file name
    std::string reason;     // a failure's cause, short ("Not a directory")
  };
  // The outcome once written (with `wait`, at once), said on stderr as
  // `program`'s one line; nothing finished while none is pending or it is
  // still being written.
  Outcome Finish(bool wait, const std::string& program);

 private:
  struct Job {
    std::thread writer;
    std::atomic<bool> done{false};
    ScreenshotNames names;
    std::string error;  // set by the writer
    std::string reason;  // the error's cause alone
  };
  std::unique_ptr<Job> job_;
};

}  // namespace hosts
