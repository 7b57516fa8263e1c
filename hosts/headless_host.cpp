#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "hosts/frame_link.h"
#include "hosts/host.h"
#include "hosts/png_writer.h"

namespace platform {
namespace {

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

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(std::string frames_dir) : frames_dir_(std::move(frames_dir)) {}

  int Run(MachineState& machine, const std::function<int()>& program) override {
    if (frames_dir_.empty()) return program();
    std::string error;
    if (!MakeDirectories(frames_dir_, &error)) {
      std::fprintf(stderr, "--frames: cannot create %s\n", error.c_str());
      return 2;
    }
    HostLink& link = machine.link;
    link.wants_frames = true;
    std::atomic<bool> done{false};
    std::thread writer([&] { WriteFrames(link, done); });
    const int code = program();
    done = true;
    writer.join();
    link.wants_frames = false;
    return failed_ ? 1 : code;
  }

 private:
  void WriteFrames(HostLink& link, const std::atomic<bool>& done) {
    for (;;) {
      const FramePacket* packet = TakeFrame(link, 20);
      if (!packet) {
        if (done) return;
        continue;
      }
      if (!failed_) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06llu.png", static_cast<unsigned long long>(packet->number));
        std::string error;
        const Frame& f = packet->frame;
        if (!png::WriteIndexed(frames_dir_ + name, f.width, f.height, f.pixels, f.palette, &error)) {
          std::fprintf(stderr, "--frames: %s\n", error.c_str());
          failed_ = true;
          link.quit = 1;  // nothing is lost silently: the show stops
        }
      }
      ReleaseFrame(link);
    }
  }

  std::string frames_dir_;
  std::atomic<bool> failed_{false};
};

}  // namespace

std::unique_ptr<Host> MakeHeadlessHost(const std::string& frames_dir) {
  return std::make_unique<HeadlessHost>(frames_dir);
}

}  // namespace platform
