// A host consumes what the machine produces (frames, sound) and feeds in
// keys and the quit request. It lives in the top process only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/show_state.h"

namespace hosts {

class Host {
 public:
  virtual ~Host() = default;
  // Runs `program` to its end while serving it (frames and the quit request
  // through show.link, keys into show.machine); returns its exit code.
  virtual int Run(pc::ShowState& show, const std::function<int()>& program) = 0;
  // After Run: what a restart of the show (Page Up) takes over from this
  // host, in its own words; "" for nothing.
  virtual std::string Handover() const { return {}; }
};

// Where a restart of the show finds the last host's Handover.
constexpr const char* kHostHandoverVariable = "KAMBREL_HANDOVER";

struct HeadlessSpec {
  std::string program;     // for messages
  std::string frames_dir;  // where every frame goes as NNNNNN.png; empty: nowhere
  bool overwrite = false;  // frames of an earlier run in frames_dir are removed, not refused
  bool xray = false;       // each frame also as NNNNNN-xray.png: the picture with the x-ray panel, 1280x720
};
// No window and no sound: frames go to `frames_dir` as indexed PNGs when it
// is set, and nowhere otherwise. Ends with exit code 2 when a frame cannot
// be written, or when frames_dir already holds frames and overwrite is off.
std::unique_ptr<Host> MakeHeadlessHost(const HeadlessSpec& spec);

struct WindowSpec {
  std::string program;         // names the window and the screenshots
  bool fullscreen = false;
  int scale = 0;               // picture 320N x 240N; 0: the largest that fits the desktop
  std::string screenshot_dir;  // where F12 writes; made when missing
  bool xray = false;           // open with the x-ray panel (F2 toggles it)
  std::string handover;        // a restarted show's: the last window's Handover; "" for none
};
// The SDL window with sound, held to real time. nullptr, with the reason in
// `why_not`, when no window can be opened (no display).
std::unique_ptr<Host> MakeWindowHost(const WindowSpec& spec, std::string* why_not);

struct RecordSpec {
  std::string program;  // for messages
  std::string path;     // the MP4 to write
  int width = 1600;     // 4:3, width a multiple of 8
  int height = 1200;
  // The x-ray view in place of the picture alone: 16:9, 1280x720 times
  // max(1, height / 720), the picture 4:3 at the left.
  bool xray = false;
  int rate = 0;         // output frames a second, 1..70; 0: every emulated frame at 70.086
  int stall_s = 10;     // ffmpeg taking nothing for this long has failed
};
// Every frame and its sound into an MP4 through the ffmpeg program, as fast
// as the encoder takes them. Ends with exit code 2 when ffmpeg is missing or fails.
// A show that ends by itself gets a chapter per scene; at a lower `rate`
// each output frame shows the emulated frame on screen at its instant.
std::unique_ptr<Host> MakeRecorderHost(const RecordSpec& spec);

// Exit code of every program after the window was closed (the top process
// itself then exits with 0).
constexpr int kWindowClosedQuit = 129;

}  // namespace hosts
