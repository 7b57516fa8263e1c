#include "dos/sound_device.h"

#include <cstring>
#include <filesystem>

#include "pc/machine.h"

namespace platform {
namespace {

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  return error ? path : full.string();
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

// Telling a sound card's driver what to do: a handful of port writes.
void ChargeCommand() {
  Machine& pc = Pc();
  pc.Advance(8 * pc.cost().isa_port_io);
}

}  // namespace

bool StartModule(const std::string& path) {
  Machine& pc = Pc();
  const std::string full = Absolute(path);
  SoundDeviceState& sound = pc.state().sound;
  if (full.empty() || full.size() >= sizeof sound.module_path) return false;
  ChargeCommand();
  std::memcpy(sound.module_path, full.c_str(), full.size() + 1);
  sound.playing = true;
  ++sound.serial;
  pc.Trace("sound_start", "\"module\":" + JsonString(full));
  return true;
}

void StopModule() {
  Machine& pc = Pc();
  SoundDeviceState& sound = pc.state().sound;
  ChargeCommand();
  if (!sound.playing) return;
  sound.playing = false;
  ++sound.serial;
  pc.Trace("sound_stop");
}

bool ModulePlaying() { return Pc().state().sound.playing; }

}  // namespace platform
