// The music device: the resident module player's half of the machine. The
// player names a module file or silence; the host renders the module from
// the frame in which the change shows (SoundDeviceState in machine_state.h).
// Called by the module player stand-in (standins/play); each command
// charges a handful of ISA port writes.
#pragma once

#include <string>

namespace dos {

// Starts the module at `path` from its first row, in place of whatever was
// playing. The path is kept absolute (relative names are taken from the
// current directory, the show's). False when the path does not fit the device.
bool StartModule(const std::string& path);
// Silence. Nothing changes when nothing plays.
void StopModule();
bool ModulePlaying();

}  // namespace dos
