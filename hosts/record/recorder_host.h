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
//
// The recorder's own files, one part each:
//   recorder_host.cpp     the run: the output file, the threads, the program
//   recorder_encoder.cpp  ffmpeg and its pipes: start, feed, the stall limit,
//                         the finish after a stop, the signals that cut it short
//   recorder_frames.cpp   frames and sound converted, queued and paced by the writers
//   recorder_report.cpp   the end of a run: its last lines, the cut back to whole
//                         fragments, the chapters
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/host.h"

namespace hosts {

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

// SIGINT and SIGTERM seen while recording, for as long as it lives. The
// show's own handler (it asks the show to stop) still runs; a second signal
// cuts the encoder's finish short.
class StopSignalCount {
 public:
  StopSignalCount();
  ~StopSignalCount();
  StopSignalCount(const StopSignalCount&) = delete;
  StopSignalCount& operator=(const StopSignalCount&) = delete;
  static int Seen();

 private:
  bool int_ = false, term_ = false;
};

// The file recorded to, as it was before the run.
struct RecordTarget {
  std::string path;
  bool created = false;  // by this run
  struct stat at_start = {};

  // Checks before the show starts that `path` can be recorded to, creating it
  // when it is not there. False with `error` when it cannot.
  bool Probe(std::string* error);
  // Nothing playable was written: a file this run created goes; an older
  // one stays as it was, or empty when the encoder had written over it.
  void Discard() const;
};

class FrameConversion;  // recorder_frames.cpp

class RecorderHost : public Host {
 public:
  explicit RecorderHost(RecordSpec spec);
  int Run(pc::ShowState& show, const std::function<int()>& program) override;

 private:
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

  // The run (recorder_host.cpp): the program with the frame and writer
  // threads; its exit code, or what it threw in `failure`.
  int Record(const std::function<int()>& program, std::exception_ptr* failure);

  // ffmpeg (recorder_encoder.cpp).
  bool StartEncoder(std::string* error);
  // Closes the pipes and waits for ffmpeg, killing it when it outstays the
  // deadline. Its status, as waitpid gives it; -1 when it was not reaped.
  int FinishEncoder();
  void ReadMessages();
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

  // Frames and sound (recorder_frames.cpp).
  void FrameLoop();
  void RecordFrame(const pc::FramePacket& packet, FrameConversion& conversion);
  bool TakeBuffer(std::vector<std::uint8_t>* buf);
  void Writer(int fd, ByteQueue& queue, bool video);
  void Progress(bool last);

  // The end of the run and its lines (recorder_report.cpp); each returns the exit code.
  int EndUnrecorded(const RecordTarget& target, int code);
  int EndRecorded(const RecordTarget& target, int code);
  int ReportCutShort(const RecordTarget& target, int status, int code);
  std::string KeptText(const RecordTarget& target, bool whole);
  std::string CutShortText(int status, bool whole);
  void ReportRecorded();
  std::string ChaptersNote();
  std::string FailureText(int status);
  std::string FirstEncoderLine();

  RecordSpec spec_;
  pc::ShowState* show_ = nullptr;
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

}  // namespace hosts
