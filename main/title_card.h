// Title cards: one WUX picture shown between two parts of the show, faded in
// from black (or from a white screen), held, then faded out to black or
// flashed to white. The running order shows them with ShowTitleCard.
#pragma once

#include <string>

#include "graphics/types.h"

namespace title {

enum class CardEdge { kBlack, kWhite };  // the screen before and after the card

// The caller has started the graphics mode and set the palette black, or
// (from white) left the screen white. Run() returns with the picture still
// on the screen and the working palette holding what the fade-in left on
// the DAC. Takes no frames from the heap.
class TitleCard {
 public:
  TitleCard(std::string file, CardEdge from, CardEdge to);
  void Run();

 private:
  std::string file_;
  CardEdge from_, to_;
  graphics::Palette card_palette_{};  // the file's palette, as read
};

// Plays the card `file` as the scene "TitleCard <file>".
void ShowTitleCard(const std::string& file, CardEdge from, CardEdge to);

}  // namespace title
