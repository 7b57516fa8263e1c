/*
 * Writes the window's carried state as one text line and reads it back, rejecting any text that is
 * not exactly that format with values in range.
 */
#include "hosts/window/window_carry.h"

#include <cstdio>

namespace hosts {
namespace {

constexpr int kMaxSide = 1 << 15;  // pixels; larger than any display

bool IsFlag(int v) { return v == 0 || v == 1; }

}  // namespace

std::string EncodeCarry(const WindowCarry& c) {
  char text[160];
  std::snprintf(text, sizeof text, "window1 full=%d box=%d,%d,%d,%d xray=%d paused=%d muted=%d volume=%d",
                c.fullscreen, c.x, c.y, c.w, c.h, c.xray, c.paused, c.muted, c.volume);
  return text;
}

std::optional<WindowCarry> DecodeCarry(const std::string& text) {
  int full = -1, xray = -1, paused = -1, muted = -1, end = -1;
  WindowCarry c;
  // %n records how many characters were read; requiring it to equal the text's length rejects
  // trailing text, and all 9 conversions must succeed (%n is not counted).
  if (std::sscanf(text.c_str(), "window1 full=%d box=%d,%d,%d,%d xray=%d paused=%d muted=%d volume=%d%n", &full, &c.x,
                  &c.y, &c.w, &c.h, &xray, &paused, &muted, &c.volume, &end) != 9 ||
      end != static_cast<int>(text.size()))
    return std::nullopt;
  // Flags are read as ints and must be 0 or 1, so "full=2" fails.
  if (!IsFlag(full) || !IsFlag(xray) || !IsFlag(paused) || !IsFlag(muted)) return std::nullopt;
  if (c.w < 1 || c.h < 1 || c.w > kMaxSide || c.h > kMaxSide || c.x < -kMaxSide || c.x > kMaxSide ||
      c.y < -kMaxSide || c.y > kMaxSide || c.volume < 0 || c.volume > 100)
    return std::nullopt;
  c.fullscreen = full;
  c.xray = xray;
  c.paused = paused;
  c.muted = muted;
  return c;
}

}  // namespace hosts
