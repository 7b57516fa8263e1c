// The five plasma warps: a window that shows, every frame, the word-wise sum
// of two copies of one shifted picture, each copy at an offset that travels
// along its own Lissajous path, seen through a palette of colour bands.
#pragma once

#include <cstdint>

#include "graphics/types.h"
#include "dos/heap.h"

namespace warp {

// Window row r lies on screen row y0 + step*r, columns x0 .. x0 + width - 1;
// the same row step holds in the source.
struct Window {
  int width;  // pixels, even
  int rows;
  int x0, y0;
  int step;  // 1: consecutive rows, 2: every second row
};

struct Offset {
  int x;  // 0..118
  int y;  // 0..48
};

struct Phase {
  double start;      // radians
  double increment;  // radians per frame
};

enum class Bands { kSet1, kSet1FirstFour, kSet2, kSet3 };

struct Config {
  const char* name;     // scene name for the trace and window title
  const char* picture;  // file in the show's directory
  bool any_variant;     // read through the dispatcher, else as WUX03
  std::uint8_t shift;   // added to every source pixel, mod 256
  Bands bands;
  Window first;
  bool interlaced;  // a second field on the rows between
  Window second;
  Phase phase[8];  // p1..p4, and p5..p8 for the second field
  bool coarse;     // tall rows, 4-pixel groups, paced by the retrace, fades to black
  bool poll_in_closing_loop;
};

extern const Config kWarpFull;
extern const Config kWarpAlternate;
extern const Config kWarpInterlaced;
extern const Config kWarpPlasma;
extern const Config kWarpCoarse;

// round(59 sin) + 59 and round(24 sin) + 24 (or cos), halves away from zero.
Offset SineOffset(double px, double py);
Offset CosineOffset(double px, double py);

// work[k..k+1] += source[k..k+1] as 16-bit little-endian words, for k = 0,
// 2, .. bytes - 2: an even byte carries into the odd one, an odd one into
// nothing.
void AddWords(std::uint8_t* work, const std::uint8_t* source, int bytes);

// Composes one field into the work frame: copy a at (a.x, a.y), add b.
void ComposeField(const graphics::FrameBuffer& source, graphics::FrameBuffer& work, const Window& window, Offset a,
                  Offset b);
// Copies the window's rows from the work frame to the same place on the screen.
void ShowWindow(const graphics::FrameBuffer& work, const Window& window);

// All 256 entries black, then the member's colour bands.
void MakeBands(graphics::Palette& palette, Bands bands);

// One member: takes the work and source frames when constructed; Run()
// prepares the source and bands, falls from white, plays until Esc and
// flashes out to white (the coarse member then fades to black).
class WarpScene {
 public:
  explicit WarpScene(const Config& config);
  WarpScene(const WarpScene&) = delete;
  WarpScene& operator=(const WarpScene&) = delete;

  void Run();

  // Frames composed in each loop of the last Run().
  struct LoopFrames {
    int opening = 0, main = 0, closing = 0;
  };
  const LoopFrames& loop_frames() const { return loop_frames_; }

 private:
  void PrepareSource();
  void Frame(bool poll);

  const Config& config_;
  // Taken in this order; the source goes back first.
  dos::HeapBlock<graphics::FrameBuffer> work_;
  dos::HeapBlock<graphics::FrameBuffer> source_;
  double phase_[8] = {};  // radians, never reduced
  std::uint8_t last_key_ = 0;
  LoopFrames loop_frames_;
  std::uint8_t kept_max_scan_line_ = 0;  // CRTC 09h before the coarse member
  std::uint8_t kept_underline_ = 0;      // CRTC 14h before the coarse member
};

}  // namespace warp
