// Text the window host draws over the picture: a notice line (bottom left)
// and a panel of lines (centred: the key list), in the show's own 8x16
// text-mode font. It draws into a copy of the picture, so nothing of it
// reaches the machine's frames, recordings, frame dumps or screenshots.
// Over a 320x200 frame the copy is doubled to 640x400, so the text reads as
// it does in text mode; before the first frame the text goes over black.
// Main thread of the window host only; no SDL.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/window/window_picture.h"

namespace hosts {

struct OverlayLine {
  std::string key;    // in the highlight colour, in a column of its own ("" for none)
  std::string words;
  bool chosen = false;  // on a highlight bar (the scene menu's choice)
};

class Overlay {
 public:
  void SetNotice(const std::string& text);             // "" hides it
  void SetPanel(const std::vector<OverlayLine>& lines);  // empty hides it
  const std::string& notice() const { return notice_; }
  bool panel_shown() const { return !panel_.empty(); }
  // Something to draw or to take away since the last Apply.
  bool dirty() const { return dirty_; }

  // The picture to show: `clean` itself while nothing is drawn over it, else
  // the copy, brought up to date from `clean`'s changed rows. `*switched`
  // says the picture shown went from one to the other (or changed size): the
  // render path must then draw all of it.
  const Picture& Apply(const Picture& clean, bool* switched);

 private:
  struct Box {
    int x, y, w, h;  // pixels of the copy
    const std::vector<OverlayLine>* lines;
    int key_columns;  // characters of the key column, gap included
  };
  std::vector<Box> Boxes(int w, int h) const;
  void DrawBox(const Box& box);
  void DrawText(int x, int y, const std::string& text, std::uint32_t argb);

  std::string notice_;
  std::vector<OverlayLine> notice_lines_;
  std::vector<OverlayLine> panel_;
  Picture shown_;
  Picture dark_;                       // the picture before the first frame
  std::vector<std::uint8_t> covered_;  // rows of shown_ drawn over at the last Apply
  bool active_ = false;                // shown_ is what the window shows
  bool dirty_ = false;
};

}  // namespace hosts
