#include "dos/sound_device.h"

#include <cstring>
#include <filesystem>

#include "dos/clock.h"
#include "dos/trace.h"
#include "pc/machine.h"

namespace dos {
namespace {

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

// Telling a sound card's driver what to do: a handful of port writes.
void ChargeCommand() { Charge(Work::kIsaPortIo, 8); }

}  // namespace

bool StartModule(const std::string& path) {
  pc::Machine& pc = pc::Pc();
  const std::string full = Absolute(path);
  pc::SoundDeviceState& sound = pc.state().sound;
  if (full.empty() || full.size() >= sizeof sound.module_path) return false;
  ChargeCommand();
  std::memcpy(sound.module_path, full.c_str(), full.size() + 1);
  sound.playing = true;
  sound.start_frame = pc.state().clock.frames;  // the next retrace is the first to carry it
  ++sound.serial;
  Trace("sound_start", {{"module", full}});
  return true;
}

void StopModule() {
  pc::Machine& pc = pc::Pc();
  pc::SoundDeviceState& sound = pc.state().sound;
  ChargeCommand();
  if (!sound.playing) return;
  sound.playing = false;
  ++sound.serial;
  Trace("sound_stop");
}

bool ModulePlaying() { return pc::Pc().state().sound.playing; }

}  // namespace dos
