// What the window shows, apart from how it reaches the screen. The window
// host composes each frame from the machine into a Picture (32-bit pixels
// at the frame's own size) as it takes it, and the main thread's render
// path (window_render.h) takes what changed. No SDL here.
//
// Host-drawn overlays (notices, a key list) go over `pixels` after a frame is
// composed, with their rows marked changed: they never reach the machine's
// frames, recordings or dumps. The x-ray panel is a second Picture beside
// this one; Layout then keeps the 4:3 part for the machine's picture.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hosts/picture/row_span.h"
#include "pc/scanout.h"

namespace hosts {

struct Picture {
  int width = 0, height = 0;          // pixels: 320x200 or 640x400
  std::vector<std::uint32_t> pixels;  // ARGB8888, `width` a row
  std::uint32_t border = 0xFF000000u; // ARGB of the overscan
  std::vector<RowSpan> changed;       // a span a row: changed since a render path last took it
  bool repaint = true;                // new size: everything is to be drawn again
  bool shown = false;                 // a frame has been composed

  // Sets the size, all of it black and to be drawn.
  void Resize(int w, int h);

  void ClearChanges();
};

// ARGB8888 of a DAC entry, components scaled from 0..63 to 0..255 as the frame dumps do.
std::uint32_t ArgbOf(const std::uint8_t* dac, int entry);

// The newest frame, kept for comparing the next one with (and for a
// screenshot): only rows that differ are copied in.
class KeptFrame {
 public:
  // Copies `frame` in; `changed` (frame.height spans) gets the columns of
  // each row that differ from the kept one, every column on the first call
  // or a size change.
  void Update(const pc::Frame& frame, RowSpan* changed);
  // The kept frame, or nullptr before the first Update.
  const pc::Frame* frame() const { return frame_.get(); }

 private:
  std::unique_ptr<pc::Frame> frame_;
};

// Brings a Picture up to date with each frame: only pixels that changed are
// written and marked (after new colours, only those whose colour changed).
class PictureComposer {
 public:
  // Returns whether anything changed.
  bool Compose(const pc::Frame& frame, Picture* picture);
  // The frame composed last, or nullptr.
  const pc::Frame* last() const { return kept_.frame(); }

 private:
  KeptFrame kept_;
  std::vector<RowSpan> row_changed_;
  std::vector<std::uint32_t> row_;  // one row in its new colours
  std::uint8_t palette_[768] = {};
  std::uint32_t lut_[256] = {};
};

// The overscan border around a picture `picture_h` pixels high: thin, as on the monitor.
int BorderFor(int picture_h);

// Where the picture goes in an output `out_w` x `out_h` pixels: the largest
// 4:3 rectangle (whole 4x3 steps) that fits with its border, centred;
// `wide` (the picture with the x-ray panel beside it) is 16:9, in whole
// 16x9 steps, so its left 3/4 stays 4:3.
struct PictureRect {
  int x = 0, y = 0, w = 0, h = 0;  // pixels
  int border = 0;                  // pixels on each side
};
PictureRect Layout(int out_w, int out_h, bool wide = false);
// A wide Layout's left 3/4 (the machine's picture, 4:3) and right 1/4 (the panel).
PictureRect LeftPart(const PictureRect& wide);
PictureRect RightPart(const PictureRect& wide);

}  // namespace hosts
