// The 80x25 text buffer of the colour text mode: one character and one
// attribute per cell (attribute: bits 0-3 foreground, 4-6 background, 7 blink).
#pragma once

#include <cstdint>

namespace pc {

struct TextCell {
  std::uint8_t ch;
  std::uint8_t attr;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  void Clear(std::uint8_t attr);
  TextCell& at(int col, int row) { return cells_[row * kColumns + col]; }
  const TextCell& at(int col, int row) const { return cells_[row * kColumns + col]; }
  // Moves rows first+1..last up one row and blanks the last one.
  void ScrollUp(std::uint8_t attr);

 private:
  TextCell cells_[kColumns * kRows];
};

}  // namespace pc
