/*
 * Runs a program with no window and no sound, optionally writing every finished frame as a
 * numbered PNG. Run starts a watcher thread that polls a QuitWatch every 20 ms for the whole run,
 * so a quit request can end a stuck child. With a frames directory, RunWithFrames first makes the
 * directory and refuses or removes the frames of an earlier run. It then asks the link for frames
 * and runs the program while a writer thread takes, writes and releases each frame. A failed write
 * stops writing, requests a quit and turns the exit code into 2.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "hosts/host.h"
#include "hosts/host_support.h"
#include "hosts/picture/png_writer.h"
#include "hosts/xray/xray_view.h"
#include "pc/frame_ring.h"

namespace hosts {
namespace {

// Makes every prefix that ends before a '/' and then the whole path, so "out/a" tries "out" and
// then "out/a"; a directory that already exists is no error. Starting at 1 keeps a leading '/'
// from giving an empty prefix.
bool MakeDirectories(const std::string& path, std::string* error) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      *error = part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// About 70.086 frames a second, the rate the x-ray panel is told.
constexpr double kFramesPerSecond = 25175000.0 / 359200.0;

// A frame file's name: six digits and ".png" or "-xray.png".
bool IsFrameName(const char* name) {
  // A name shorter than six characters stops the loop at its terminator, since '\0' is not a
  // digit, so nothing past it is read.
  for (int i = 0; i < 6; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return std::strcmp(name + 6, ".png") == 0 || std::strcmp(name + 6, "-xray.png") == 0;
}

// The frames an earlier run left in `dir`.
bool FindFrames(const std::string& dir, std::vector<std::string>* names, std::string* error) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    *error = dir + ": " + std::strerror(errno);
    return false;
  }
  while (const dirent* e = readdir(d))
    if (IsFrameName(e->d_name)) names->push_back(e->d_name);
  closedir(d);
  return true;
}

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(HeadlessSpec spec) : spec_(std::move(spec)) {}

  int Run(pc::ShowState& show, const std::function<int()>& program) override {
    // After a quit request the show must be gone within a second, even
    // with a child that no longer looks at the machine.
    std::atomic<bool> done{false};
    // The thread captures `done` by reference, so it is joined before Run returns.
    std::thread watcher([&] {
      QuitWatch watch(show.link);
      while (!done) {
        watch.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    // Without a frames directory no frames are asked for, and the program alone runs on this
    // thread.
    const int code = spec_.frames_dir.empty() ? program() : RunWithFrames(show.link, program);
    done = true;
    watcher.join();
    return code;
  }

 private:
  int RunWithFrames(pc::HostLink& link, const std::function<int()>& program) {
    const char* name = spec_.program.c_str();
    std::string error;
    std::vector<std::string> old;
    if (!MakeDirectories(spec_.frames_dir, &error) || !FindFrames(spec_.frames_dir, &old, &error)) {
      std::fprintf(stderr, "%s: --frames: cannot use %s\n", name, error.c_str());
      return 2;
    }
    // Frames of two runs must not mix unnoticed.
    if (!old.empty() && !spec_.overwrite) {
      // readdir gives no order, so the names are sorted only to report the first and the last.
      std::sort(old.begin(), old.end());
      std::fprintf(stderr, "%s: --frames: %s already holds %zu frames (%s to %s); give --overwrite to replace them\n",
                   name, spec_.frames_dir.c_str(), old.size(), old.front().c_str(), old.back().c_str());
      return 2;
    }
    for (const std::string& frame : old) {
      const std::string path = spec_.frames_dir + "/" + frame;
      // A frame already gone by the time it is removed is not an error.
      if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        std::fprintf(stderr, "%s: --frames: cannot remove the old frame %s: %s\n", name, path.c_str(),
                     std::strerror(errno));
        return 2;
      }
    }
    link.memory_every = spec_.xray ? 1 : 0;
    // Frames are asked for before the writer and the program start, and the request is withdrawn
    // only after the writer is joined.
    link.wants_frames = true;
    std::atomic<bool> done{false};
    std::thread writer([&] { WriteFrames(link, done); });
    const int code = program();
    done = true;
    writer.join();
    link.wants_frames = false;
    // A failed frame write overrides the program's own exit code.
    return failed_ ? 2 : code;
  }

  void WriteFrames(pc::HostLink& link, const std::atomic<bool>& done) {
    std::unique_ptr<XrayView> view;
    std::vector<std::uint32_t> argb;
    std::vector<std::uint8_t> rgb;
    if (spec_.xray) {
      view = std::make_unique<XrayView>();
      argb.resize(static_cast<std::size_t>(kXrayViewWidth) * kXrayViewHeight);
      rgb.resize(argb.size() * 3);
    }
    for (;;) {
      // The 20 ms timeout lets the loop notice `done`. `done` is checked only when no frame came,
      // so frames still queued when the program ends are written before the thread returns.
      const pc::FramePacket* packet = TakeFrame(link, 20);
      if (!packet) {
        if (done) return;
        continue;
      }
      // After a failure, frames are still taken and released, so the producer is not held up, but
      // none is written.
      if (!failed_) {
        char file[32];
        // The packet number gives the name: frame 42 becomes "/000042.png". 32 bytes hold the
        // longest number with "-xray.png".
        std::snprintf(file, sizeof file, "/%06llu.png", static_cast<unsigned long long>(packet->number));
        const std::string path = spec_.frames_dir + file;
        std::string error;
        const pc::Frame& f = packet->frame;
        // A file that fails is not left cut off (nor is one in its place
        // touched), so nothing is removed here: the frames before it are whole.
        std::string failed = path;
        bool written = png::WriteIndexed(path, f.width, f.height, f.pixels, f.palette, &error);
        if (written && view) {
          // The x-ray view goes only into its own file: the frame above is as without it.
          view->Compose(*packet, XrayInfoOf(*packet, kFramesPerSecond), argb.data());
          ArgbToRgb(argb.data(), static_cast<int>(argb.size()), rgb.data());
          std::snprintf(file, sizeof file, "/%06llu-xray.png", static_cast<unsigned long long>(packet->number));
          failed = spec_.frames_dir + file;
          written = png::WriteRgb(failed, kXrayViewWidth, kXrayViewHeight, rgb.data(), &error);
        }
        if (!written) {
          // The writer's message is prefixed with the path only when it does not already contain
          // it.
          if (error.find(failed) == std::string::npos) error = "cannot write " + failed + ": " + error;
          std::fprintf(stderr, "%s: --frames: %s\n", spec_.program.c_str(), error.c_str());
          failed_ = true;
          int none = 0;
          // The exchange sets 2 only when no quit was requested yet, so an earlier request is
          // kept.
          link.quit.compare_exchange_strong(none, 2);  // nothing is lost silently: the show stops
        }
      }
      // Every taken frame is released, whether it was written or not.
      pc::ReleaseFrame(link);
    }
  }

  HeadlessSpec spec_;
  std::atomic<bool> failed_{false};
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(const HeadlessSpec& spec) { return std::make_unique<HeadlessHost>(spec); }

}  // namespace hosts
