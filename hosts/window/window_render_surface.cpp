// The picture scaled by us straight into the window's own pixels, for
// displays without a graphics card (Xvfb, a remote X server): only the
// pixels that changed are scaled and sent, everything else stays as the
// screen has it.
#include <cstring>
#include <vector>

#include "hosts/picture/frame_scaler.h"
#include "hosts/window/window_render.h"

namespace hosts {
namespace {

bool SameRect(const PictureRect& a, const PictureRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.border == b.border;
}

class SurfacePath : public RenderPath {
 public:
  explicit SurfacePath(SDL_Window* window) : window_(window) {}

  void Take(const Picture& picture, const Picture* panel) override;
  void Show() override;
  bool ShowWaits() const override { return false; }  // a copy into the server's memory
  void Invalidate() override { repaint_ = true; }

 private:
  // One picture into its part of the window.
  struct Part {
    std::unique_ptr<FrameScaler> scaler;
    std::vector<RowSpan> written;  // per output row
  };
  bool PaintBackground(SDL_Surface* surface, const PictureRect& r, std::uint32_t border);
  void Scale(const Picture& picture, SDL_Surface* surface, const PictureRect& r, bool all, Part* part);
  void CollectRects(const PictureRect& r, const Part& part);

  SDL_Window* window_;
  Part picture_, panel_;
  std::vector<SDL_Rect> rects_;        // to send at Show; empty: nothing
  SDL_Surface* painted_surface_ = nullptr;
  PictureRect painted_{};
  std::uint32_t painted_border_ = 0;
  bool whole_ = false;  // send the whole surface
  bool repaint_ = true;
};

// The black surround and the overscan border, when they may have changed:
// all of the window after a resize, else a new border colour on the border
// alone (a fade changes it every frame). Returns whether it was all.
bool SurfacePath::PaintBackground(SDL_Surface* surface, const PictureRect& r, std::uint32_t border) {
  const bool whole = repaint_ || surface != painted_surface_ || !SameRect(r, painted_);
  if (!whole && border == painted_border_) return false;
  const Uint32 colour = SDL_MapRGB(surface->format, (border >> 16) & 0xFF, (border >> 8) & 0xFF, border & 0xFF);
  const SDL_Rect strips[4] = {{r.x - r.border, r.y - r.border, r.w + 2 * r.border, r.border},
                              {r.x - r.border, r.y + r.h, r.w + 2 * r.border, r.border},
                              {r.x - r.border, r.y, r.border, r.h},
                              {r.x + r.w, r.y, r.border, r.h}};
  if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_FillRects(surface, strips, 4, colour);
  if (!whole) rects_.insert(rects_.end(), std::begin(strips), std::end(strips));
  painted_surface_ = surface;
  painted_ = r;
  painted_border_ = border;
  repaint_ = false;
  return whole;
}

void SurfacePath::Take(const Picture& picture, const Picture* panel) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
  if (!surface || surface->format->BytesPerPixel != 4 || surface->w < 8 || surface->h < 8) return;
  const PictureRect r = Layout(surface->w, surface->h, panel != nullptr);
  const PictureRect left = panel ? LeftPart(r) : r;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  whole_ = PaintBackground(surface, r, picture.shown ? picture.border : 0xFF000000u) || whole_;
  const bool all = whole_;
  if (picture.shown) Scale(picture, surface, left, all, &picture_);
  if (panel && panel->shown) Scale(*panel, surface, RightPart(r), all, &panel_);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!whole_) {
    if (picture.shown) CollectRects(left, picture_);
    if (panel && panel->shown) CollectRects(RightPart(r), panel_);
  }
}

// What changed in a picture (all of it after a repaint) into the window's pixels at `r`.
void SurfacePath::Scale(const Picture& picture, SDL_Surface* surface, const PictureRect& r, bool all, Part* part) {
  if (!part->scaler || part->scaler->width() != r.w || part->scaler->height() != r.h) {
    part->scaler = std::make_unique<FrameScaler>(r.w, r.h);
    part->scaler->SetOutputReadElsewhere(true);
    all = true;
    whole_ = true;
  }
  const int stride = surface->pitch / 4;  // pixels
  auto* out = static_cast<std::uint32_t*>(surface->pixels) + r.y * stride + r.x;
  part->written.resize(static_cast<std::size_t>(r.h));
  all = all || picture.repaint;
  part->scaler->Scale32(picture.pixels.data(), picture.width, picture.height, picture.width, out, stride,
                        all ? nullptr : picture.changed.data(), part->written.data());
}

// One rectangle a run of written rows, as wide as their spans together,
// added to what Show has yet to send.
void SurfacePath::CollectRects(const PictureRect& r, const Part& part) {
  const int rows = static_cast<int>(part.written.size());
  for (int y = 0; y < rows;) {
    if (part.written[y].empty()) {
      ++y;
      continue;
    }
    RowSpan span;
    int end = y;
    for (; end < rows && !part.written[end].empty(); ++end) span.Add(part.written[end]);
    rects_.push_back({r.x + span.begin, r.y + y, span.width(), end - y});
    y = end;
  }
}

void SurfacePath::Show() {
  if (whole_)
    SDL_UpdateWindowSurface(window_);
  else if (!rects_.empty())
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  whole_ = false;
  rects_.clear();
}

}  // namespace

std::unique_ptr<RenderPath> MakeSurfacePath(SDL_Window* window) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return nullptr;
  // The picture's pixels go in as they are: X and Wayland surfaces are (A)RGB8888.
  if (surface->format->format != SDL_PIXELFORMAT_ARGB8888 && surface->format->format != SDL_PIXELFORMAT_RGB888) {
    SDL_SetError("the window's pixels are not (A)RGB8888");
    return nullptr;
  }
  return std::make_unique<SurfacePath>(window);
}

}  // namespace hosts
