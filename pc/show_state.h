// Everything the programs of one show share, as it lies in the shared
// segment (pc/shared_segment.h) that the top process creates and every child
// maps: the emulated PC, the DOS bookkeeping, the scene log and the link to
// the host. Each part has its own header; code takes the parts it uses, and
// only what starts programs or checks what a child left takes the whole.
#pragma once

#include <cstdint>

#include "pc/dos_state.h"
#include "pc/host_link.h"
#include "pc/machine_state.h"
#include "pc/scene_log.h"

namespace pc {

constexpr std::uint64_t kShowMagic = 0x43504C4552424D4Bull;  // version tag of this layout

struct ShowState {
  std::uint64_t magic = kShowMagic;
  std::uint64_t size = sizeof(ShowState);
  MachineState machine;
  DosState dos;
  SceneLog scenes;
  HostLink link;
};

}  // namespace pc
