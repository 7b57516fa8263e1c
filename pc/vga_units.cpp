// Reset and port behaviour shared by the register units.
#include "pc/attribute_controller.h"
#include "pc/child_input.h"
#include "pc/crtc.h"
#include "pc/dac.h"
#include "pc/graphics_controller.h"
#include "pc/sequencer.h"

namespace pc {

// Puts the flip-flop on index and the palette source on, the same state Mend restores.
void AttributeController::Reset(const std::uint8_t (&values)[kRegisters]) {
  IndexedRegisters::Reset(values);
  expect_data_ = false;
  palette_source_ = true;
}

void AttributeController::Write(std::uint8_t value) {
  if (!expect_data_) {
    WriteIndex(value & 0x1F);
    // Only bits 0-4 select a register; bit 5 of the index write is kept as the palette source.
    palette_source_ = value & 0x20;
  } else {
    WriteData(value);
  }
  expect_data_ = !expect_data_;
}

void Dac::Load(const std::uint8_t* components, int first_entry, int entries) {
  for (int i = 0; i < entries * 3; ++i) {
    // The modulo wraps a load that runs past the last entry back to entry 0. Components keep only
    // their 6 DAC bits.
    const int at = (first_entry * 3 + i) % kComponents;
    rgb_[at] = components[i] & 0x3F;
    // Marked once per component, so each entry is marked three times.
    MarkWritten(at / 3);
  }
}

bool AttributeController::Mend() {
  const bool bad = ByteOf(expect_data_) > 1 || ByteOf(palette_source_) > 1 || index_ > 0x1F;
  if (bad) {
    expect_data_ = false;
    palette_source_ = true;
    index_ &= 0x1F;
  }
  return bad;
}

bool Dac::Mend() {
  // A read or write position out of range resets both positions to 0.
  bool bad = write_pos_ < 0 || write_pos_ >= kComponents || read_pos_ < 0 || read_pos_ >= kComponents;
  if (bad) write_pos_ = read_pos_ = 0;
  for (std::uint8_t& c : rgb_) {
    // The loop goes on after a fault, so every component is still masked.
    bad = bad || c > 0x3F;
    c &= 0x3F;
  }
  return bad;
}

}  // namespace pc
