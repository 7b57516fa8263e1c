// Renders the music device's module for a host: 48 kHz, stereo, 16-bit.
// libxmp does the replay; its output depends only on the module and on how
// many samples have been taken since the start, never on how the takes are
// split, so a recording holds the same samples for the same virtual time.
// Not thread-safe: one thread (the host's audio side) owns a player.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine_state.h"

namespace hosts {

constexpr int kMusicRate = 48000;  // samples a second per channel

class ModulePlayer {
 public:
  ModulePlayer();
  ~ModulePlayer();
  ModulePlayer(const ModulePlayer&) = delete;
  ModulePlayer& operator=(const ModulePlayer&) = delete;

  // Loads `path` and plays it from its first row, looping for ever. On
  // failure the player is silent and `error` holds one line...
  bool Start(const std::string& path, std::string* error);
  // ... or, without `error`, that line goes to standard error.
  bool Start(const std::string& path);
  void Stop();
  bool playing() const { return playing_; }

  // Takes the device as a frame packet carries it: a new serial starts or
  // stops the module (with Start(path)).
  void Follow(const pc::SoundDeviceState& device);

  // The next `frames` sample frames, left and right interleaved
  // (2 * frames values); silence while stopped.
  void Render(std::int16_t* stereo, int frames);
  // Moves on by `frames` sample frames, exactly as Render would.
  void Skip(std::int64_t frames);

 private:
  char* context_;                 // libxmp's context (xmp_context)
  bool loaded_ = false;
  bool playing_ = false;
  std::uint32_t serial_ = 0;      // the device serial last followed
};

}  // namespace hosts
