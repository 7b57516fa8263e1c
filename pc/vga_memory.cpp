/*
 * Keeps video memory in one of two layouts and moves the bytes across whenever chain-4 changes.
 * Each CPU access and display fetch reads chained_ to pick the live copy.
 */
#include "pc/vga_memory.h"

#include <cstring>

#include "pc/child_input.h"

namespace pc {

void VgaMemory::Clear() {
  std::memset(linear_, 0, sizeof linear_);
  std::memset(planes_, 0, sizeof planes_);
}

void VgaMemory::SetChained(bool chained) {
  if (chained == chained_) return;
  for (int a = 0; a < kPlaneSize; ++a) {
    // Example: A=5 is plane 1 at offset 4. Only offsets that are multiples of 4 are visited, the
    // only ones the chained ring reaches.
    std::uint8_t& plane_byte = planes_[a & 3][a & ~3];
    if (chained)
      linear_[a] = plane_byte;
    else
      plane_byte = linear_[a];
  }
  chained_ = chained;
}

void VgaMemory::CopyPlanes(std::uint8_t* out) const {
  std::memcpy(out, planes_, sizeof planes_);
  if (!chained_) return;
  // The planes hold stale bytes at the chained positions, so those are overwritten from linear_.
  // Other plane bytes keep their contents.
  for (int a = 0; a < kPlaneSize; ++a) out[(a & 3) * kPlaneSize + (a & ~3)] = linear_[a];
}

void VgaMemory::CpuWrite(std::uint16_t offset, std::uint8_t value, std::uint8_t map_mask) {
  if (chained_) {
    // Chained byte A belongs to plane A&3, so it is stored only if the map mask enables that
    // plane.
    if (map_mask & (1u << (offset & 3))) linear_[offset] = value;
    return;
  }
  for (int p = 0; p < 4; ++p)
    if (map_mask & (1u << p)) planes_[p][offset] = value;
}

std::uint8_t VgaMemory::CpuRead(std::uint16_t offset, int read_plane) const {
  if (chained_) return linear_[offset];
  return planes_[read_plane & 3][offset];
}

bool VgaMemory::Mend() {
  // Any byte is a valid video byte, so only the flag is checked. An unreadable flag goes back to
  // chained, its starting state.
  if (ByteOf(chained_) <= 1) return false;
  chained_ = true;
  return true;
}

}  // namespace pc
