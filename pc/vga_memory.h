// Video memory: four planes of 64 KB each.
//
// In the chained 256-colour mode (sequencer 04h bit 3) the CPU sees one linear
// 64 KB ring at A000:0000: byte A lives in plane A&3 at plane offset A&~3. While
// chain-4 is on those bytes are kept in one linear array so programs can address
// the screen as a plain FrameBuffer; when chain-4 goes off they are folded back
// into the planes, so the memory keeps its contents across the switch exactly as
// the adapter does. Unchained writes go to every plane selected by the map mask.
#pragma once

#include <cstdint>

namespace pc {

class VgaMemory {
 public:
  static constexpr int kPlaneSize = 65536;  // bytes per plane

  void Clear();
  void SetChained(bool chained);
  bool chained() const { return chained_; }
  bool Mend();  // back in range after another process wrote here: true when something was not

  // The linear ring of the chained mode; only meaningful while chained().
  std::uint8_t* Linear() { return linear_; }
  const std::uint8_t* Linear() const { return linear_; }

  // What the display fetches from one plane at one plane offset.
  std::uint8_t Fetch(int plane, std::uint16_t offset) const {
    if (chained_ && (offset & 3) == 0) return linear_[offset | plane];
    return planes_[plane][offset];
  }

  // All four planes as the display fetches them (`out` is plane-major, 4 x 64 KB).
  void CopyPlanes(std::uint8_t* out) const;

  // A CPU byte write or read at A000:offset, as the sequencer and graphics
  // controller route it.
  void CpuWrite(std::uint16_t offset, std::uint8_t value, std::uint8_t map_mask);
  std::uint8_t CpuRead(std::uint16_t offset, int read_plane) const;

 private:
  bool chained_ = true;
  std::uint8_t linear_[kPlaneSize];
  std::uint8_t planes_[4][kPlaneSize];
};

}  // namespace pc
