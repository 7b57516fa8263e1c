#include "hosts/audio/module_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

namespace hosts {
namespace {

constexpr int kStereoSeparation = 50;  // percent; the Amiga's hard panning tires the ears

const char* LoadError(int code) {
  switch (-code) {
    case XMP_ERROR_FORMAT:
      return "not a module format the player knows";
    case XMP_ERROR_LOAD:
      return "the module is damaged";
    case XMP_ERROR_SYSTEM:
      return std::strerror(xmp_syserrno());
    default:
      return "the module cannot be loaded";
  }
}

}  // namespace

ModulePlayer::ModulePlayer() : context_(xmp_create_context()) {}

ModulePlayer::~ModulePlayer() {
  Stop();
  if (context_) xmp_free_context(context_);
}

bool ModulePlayer::Start(const std::string& path, std::string* error) {
  Stop();
  if (!context_) {
    *error = "the module player cannot start";
    return false;
  }
  // The player opens the file itself and would wait on a FIFO for ever: only
  // a regular file is music (looked at without blocking).
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) {
    *error = path + " is not a regular file; not read";
    return false;
  }
  const int loaded = xmp_load_module(context_, path.c_str());
  if (loaded != 0) {
    *error = path + ": " + LoadError(loaded);
    return false;
  }
  loaded_ = true;
  if (xmp_start_player(context_, kMusicRate, 0) != 0) {
    *error = path + ": the player cannot start at 48 kHz";
    Stop();
    return false;
  }
  xmp_play_buffer(context_, nullptr, 0, 0);  // no samples left over from an earlier start
  xmp_set_player(context_, XMP_PLAYER_INTERP, XMP_INTERP_SPLINE);
  xmp_set_player(context_, XMP_PLAYER_MIX, kStereoSeparation);
  playing_ = true;
  return true;
}

bool ModulePlayer::Start(const std::string& path) {
  std::string error;
  if (Start(path, &error)) return true;
  std::fprintf(stderr, "music: %s\n", error.c_str());
  return false;
}

void ModulePlayer::Stop() {
  if (playing_) xmp_end_player(context_);
  if (loaded_) xmp_release_module(context_);
  playing_ = loaded_ = false;
}

void ModulePlayer::Follow(const pc::SoundDeviceState& device) {
  if (device.serial == serial_) return;
  serial_ = device.serial;
  if (!device.playing) {
    Stop();
    return;
  }
  Start(device.module_path);
}

void ModulePlayer::Render(std::int16_t* stereo, int frames) {
  if (frames <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(frames) * 2 * sizeof(std::int16_t);
  if (!playing_) {
    std::memset(stereo, 0, bytes);
    return;
  }
  // loop 0: the order list's own jump back repeats the song for ever. A
  // module that stops itself comes back padded with silence.
  const int result = xmp_play_buffer(context_, stereo, static_cast<int>(bytes), 0);
  if (result == -XMP_END) return;
  if (result != 0) std::memset(stereo, 0, bytes);
}

void ModulePlayer::Skip(std::int64_t frames) {
  // The replay's state hangs on every sample mixed before: rendering them
  // is the only exact way ahead (some 1.5 ms a second of music here).
  static constexpr int kChunk = 4096;  // sample frames
  std::vector<std::int16_t> scratch(2 * kChunk);
  while (playing_ && frames > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(frames, kChunk));
    Render(scratch.data(), n);
    frames -= n;
  }
}

}  // namespace hosts
