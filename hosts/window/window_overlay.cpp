/*
 * Draws a notice and a panel of lines over a private copy of the picture, leaving the machine's
 * picture untouched. SetNotice and SetPanel store the text and mark the overlay dirty. Apply then
 * returns either the clean picture or the copy: it brings the copy's rows up to date from the
 * clean one, lays the boxes out with Boxes and paints each with DrawBox and DrawText. covered_
 * keeps the rows drawn over at one Apply, so the next Apply restores them even after a box moves
 * or goes.
 */
#include "hosts/window/window_overlay.h"

#include <algorithm>

#include "assets/font/font8x16.h"

namespace hosts {
namespace {

constexpr int kGlyphW = 8, kGlyphH = 16;  // pixels of the copy
constexpr int kPad = 8;                   // pixels between a box's edge and its text
constexpr int kMargin = 12;               // pixels between a notice and the picture's edge
constexpr std::uint32_t kText = 0xFFE8E8E8u;
constexpr std::uint32_t kKey = 0xFFFFD75Fu;
constexpr std::uint32_t kEdge = 0xFF9A9A9Au;
constexpr std::uint32_t kBar = 0xFF2C4A7Cu;  // behind a chosen line

// A quarter of the brightness: the picture stays faintly visible behind the text.
inline std::uint32_t Dim(std::uint32_t argb) { return 0xFF000000u | ((argb >> 2) & 0x003F3F3Fu); }

}  // namespace

// Only a changed text marks the overlay dirty, so the main loop can set the same notice every pass
// for nothing; the notice becomes one line with no key.
void Overlay::SetNotice(const std::string& text) {
  if (text == notice_) return;
  notice_ = text;
  notice_lines_.clear();
  if (!text.empty()) notice_lines_.push_back({"", text});
  dirty_ = true;
}

// The lines are not compared, so every call asks for a redraw.
void Overlay::SetPanel(const std::vector<OverlayLine>& lines) {
  panel_ = lines;
  dirty_ = true;
}

std::vector<Overlay::Box> Overlay::Boxes(int w, int h) const {
  std::vector<Box> boxes;
  if (!panel_.empty()) {
    int keys = 0, words = 0;
    for (const OverlayLine& l : panel_) {
      keys = std::max(keys, static_cast<int>(l.key.size()));
      words = std::max(words, static_cast<int>(l.words.size()));
    }
    // Two characters of gap follow the widest key; with no key on any line the words start right
    // at the padding.
    if (keys) keys += 2;
    const int bw = std::min(w, (keys + words) * kGlyphW + 2 * kPad);
    const int bh = std::min(h, static_cast<int>(panel_.size()) * kGlyphH + 2 * kPad);
    // Example: a widest key of 3 characters, widest words of 20 and 10 lines over 640x400 give
    // keys 5 and a box of 216x176 at (212, 112); both sizes are clamped to the copy.
    boxes.push_back({(w - bw) / 2, (h - bh) / 2, bw, bh, &panel_, keys});
  }
  if (!notice_lines_.empty()) {
    const int bw = std::min(w - kMargin, static_cast<int>(notice_.size()) * kGlyphW + 2 * kPad);
    const int bh = kGlyphH + kPad;
    boxes.push_back({kMargin, h - kMargin - bh, bw, bh, &notice_lines_, 0});
  }
  return boxes;
}

void Overlay::DrawText(int x, int y, const std::string& text, std::uint32_t argb) {
  for (const char ch : text) {
    // A character that would cross the right edge ends the whole text; rows above or below the
    // copy are skipped one at a time.
    if (x + kGlyphW > shown_.width) return;
    const unsigned char* glyph = kFont8x16[static_cast<unsigned char>(ch)];
    for (int row = 0; row < kGlyphH; ++row) {
      if (y + row < 0 || y + row >= shown_.height) continue;
      std::uint32_t* out = shown_.pixels.data() + static_cast<std::size_t>(y + row) * shown_.width + x;
      for (int bit = 0; bit < kGlyphW; ++bit)
        if (glyph[row] & (0x80 >> bit)) out[bit] = argb;
    }
    x += kGlyphW;
  }
}

void Overlay::DrawBox(const Box& b) {
  for (int y = b.y; y < b.y + b.h; ++y) {
    std::uint32_t* row = shown_.pixels.data() + static_cast<std::size_t>(y) * shown_.width;
    // The one-pixel outline is drawn in the edge colour; everything inside is the picture at a
    // quarter of its brightness.
    const bool edge_row = y == b.y || y == b.y + b.h - 1;
    for (int x = b.x; x < b.x + b.w; ++x)
      row[x] = edge_row || x == b.x || x == b.x + b.w - 1 ? kEdge : Dim(row[x]);
  }
  // Centres the lines vertically: a panel box has 8 pixels above and below its lines.
  const int vpad = (b.h - static_cast<int>(b.lines->size()) * kGlyphH) / 2;
  int y = b.y + vpad;
  for (const OverlayLine& line : *b.lines) {
    if (y + kGlyphH > b.y + b.h) break;
    // The bar keeps clear of the outline and leaves one pixel of gap on each side.
    if (line.chosen)
      for (int r = y; r < y + kGlyphH; ++r)
        std::fill_n(shown_.pixels.data() + static_cast<std::size_t>(r) * shown_.width + b.x + 2, b.w - 4, kBar);
    DrawText(b.x + kPad, y, line.key, kKey);
    // The words start after key_columns characters, so they line up in one column whatever the
    // key's length.
    DrawText(b.x + kPad + b.key_columns * kGlyphW, y, line.words, kText);
    y += kGlyphH;
  }
}

const Picture& Overlay::Apply(const Picture& picture, bool* switched) {
  dirty_ = false;
  *switched = false;
  const bool text = !notice_lines_.empty() || !panel_.empty();
  // Before the first frame a 320x200 black picture, made once, carries the text.
  if (text && !picture.shown && dark_.width == 0) {
    dark_.Resize(320, 200);
    dark_.shown = true;
  }
  const Picture& clean = picture.shown ? picture : dark_;
  // With nothing to draw the clean picture is shown; switched is true when the copy was shown
  // until now, so the render path draws everything.
  if (!text) {
    *switched = active_;
    active_ = false;
    return clean;
  }
  // A 320-wide frame gives a 640x400 copy; from 640 wide on, the copy is one to one.
  const int s = clean.width < 640 ? 2 : 1;  // copy pixels a picture pixel
  const int w = clean.width * s, h = clean.height * s;
  *switched = !active_;
  if (shown_.width != w || shown_.height != h) {
    shown_.width = w;
    shown_.height = h;
    shown_.Resize(w, h);
    // A new size clears the record of covered rows and counts as a switch, so every row is copied.
    covered_.assign(static_cast<std::size_t>(h), 0);
    *switched = true;
  }
  const bool all = *switched || clean.repaint;
  active_ = true;
  shown_.border = clean.border;
  shown_.shown = true;
  shown_.repaint = all;

  const std::vector<Box> boxes = Boxes(w, h);
  std::vector<std::uint8_t> covers(static_cast<std::size_t>(h), 0);
  for (const Box& b : boxes) std::fill(covers.begin() + b.y, covers.begin() + b.y + b.h, 1);
  // Rows to bring back from the clean picture: what changed there, what the
  // overlay covered before (it may have moved or gone) and what it covers now.
  for (int y = 0; y < h; ++y) {
    const int cy = y / s;
    RowSpan fresh = clean.changed[cy];
    // Example with s = 2: a changed span [10, 20) of the clean row becomes [20, 40) of the copy.
    fresh = {static_cast<std::uint16_t>(fresh.begin * s), static_cast<std::uint16_t>(fresh.end * s)};
    if (all || covered_[y] || covers[y]) fresh = RowSpan::Whole(w);
    shown_.changed[y] = fresh;
    const std::uint32_t* src = clean.pixels.data() + static_cast<std::size_t>(cy) * clean.width;
    std::uint32_t* dst = shown_.pixels.data() + static_cast<std::size_t>(y) * w;
    if (s == 1)
      std::copy(src + fresh.begin, src + fresh.end, dst + fresh.begin);
    else
      for (int x = fresh.begin; x < fresh.end; ++x) dst[x] = src[x / s];
  }
  for (const Box& b : boxes) DrawBox(b);
  // These rows are restored from the clean picture at the next Apply even if no box covers them
  // then.
  covered_ = std::move(covers);
  return shown_;
}

}  // namespace hosts
