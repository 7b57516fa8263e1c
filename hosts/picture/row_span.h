// The columns of a row that changed: a half-open range, empty when nothing
// did. What the window passes from the frame to the screen in place of a
// flag a row, so an object moving in the middle of the picture costs its
// own width, not the row's.
#pragma once

#include <algorithm>
#include <cstdint>

namespace hosts {

struct RowSpan {
  std::uint16_t begin = 0, end = 0;  // columns [begin, end)

  static RowSpan Whole(int width) { return {0, static_cast<std::uint16_t>(width)}; }
  bool empty() const { return begin >= end; }
  int width() const { return empty() ? 0 : end - begin; }
  // Grows to cover `other` as well.
  void Add(RowSpan other) {
    if (other.empty()) return;
    if (empty()) {
      *this = other;
      return;
    }
    begin = std::min(begin, other.begin);
    end = std::max(end, other.end);
  }
  bool operator==(const RowSpan&) const = default;
};

}  // namespace hosts
