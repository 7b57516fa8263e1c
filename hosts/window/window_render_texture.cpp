// The picture as an SDL texture: on a graphics card the card scales it and
// the renderer's vsync paces presenting to the display's refresh.
#include <algorithm>
#include <string>

#include "hosts/window/window_render.h"

namespace hosts {
namespace {

// Whether the renderer draws on a graphics card rather than in software.
bool OnGraphicsCard(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED)) return false;
  const std::string name = info.name;
  if (name.rfind("opengl", 0) != 0) return name != "software";
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* gl = get_string ? get_string(0x1F01) : nullptr;  // GL_RENDERER
  if (!gl) return true;
  const std::string what = reinterpret_cast<const char*>(gl);
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SwiftShader", "lavapipe"})
    if (what.find(soft) != std::string::npos) return false;
  return true;
}

void Destroy(SDL_Texture** texture) {
  if (*texture) SDL_DestroyTexture(*texture);
  *texture = nullptr;
}

class TexturePath : public RenderPath {
 public:
  explicit TexturePath(SDL_Renderer* renderer) : renderer_(renderer) {
    SDL_RendererInfo info;
    vsync_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  }
  ~TexturePath() override {
    Destroy(&prescaled_);
    Destroy(&source_);
    Destroy(&panel_);
    SDL_DestroyRenderer(renderer_);
  }

  void Take(const Picture& picture, const Picture* panel) override;
  void Show() override;
  bool ShowWaits() const override { return vsync_; }
  void Invalidate() override {
    Destroy(&prescaled_);  // a reset device keeps no render targets
    repaint_ = true;
  }

 private:
  bool Fit(SDL_Texture** texture, int* tw, int* th, int w, int h);
  SDL_Texture* Prescaled(const SDL_Rect& picture);

  SDL_Renderer* renderer_;
  SDL_Texture* source_ = nullptr;     // the picture, one texel a pixel
  SDL_Texture* panel_ = nullptr;      // the x-ray panel, one texel a pixel
  int panel_w_ = 0, panel_h_ = 0;
  SDL_Texture* prescaled_ = nullptr;  // the picture at whole multiples, smoothed only at the last step
  int source_w_ = 0, source_h_ = 0, prescaled_w_ = 0, prescaled_h_ = 0;
  std::uint32_t border_ = 0xFF000000u;
  bool have_picture_ = false;
  bool wide_ = false;  // the panel is shown beside the picture
  bool repaint_ = true;
  bool vsync_ = false;  // Show waits for the display's refresh
};

// A streaming texture of w x h for `*texture`; true when it holds nothing yet.
bool TexturePath::Fit(SDL_Texture** texture, int* tw, int* th, int w, int h) {
  if (*texture && *tw == w && *th == h) return false;
  Destroy(texture);
  *texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (*texture) SDL_SetTextureScaleMode(*texture, SDL_ScaleModeNearest);
  *tw = w;
  *th = h;
  return true;
}

// One upload a run of changed rows, as wide as their spans together, straight from the picture.
void Upload(SDL_Texture* texture, const Picture& picture, bool all) {
  for (int y = 0; y < picture.height;) {
    if (!all && picture.changed[y].empty()) {
      ++y;
      continue;
    }
    RowSpan span;
    int end = y;
    for (; end < picture.height && (all || !picture.changed[end].empty()); ++end)
      span.Add(all ? RowSpan::Whole(picture.width) : picture.changed[end]);
    const SDL_Rect rect{span.begin, y, span.width(), end - y};
    SDL_UpdateTexture(texture, &rect, picture.pixels.data() + static_cast<std::size_t>(y) * picture.width + span.begin,
                      picture.width * 4);
    y = end;
  }
}

void TexturePath::Take(const Picture& picture, const Picture* panel) {
  if (!picture.shown) return;
  const bool fresh = Fit(&source_, &source_w_, &source_h_, picture.width, picture.height);
  if (!source_) return;
  Upload(source_, picture, repaint_ || fresh || picture.repaint);
  if (panel && panel->shown) {
    const bool fresh_panel = Fit(&panel_, &panel_w_, &panel_h_, panel->width, panel->height);
    if (panel_ && fresh_panel) SDL_SetTextureScaleMode(panel_, SDL_ScaleModeLinear);  // text at any size, softly
    if (panel_) Upload(panel_, *panel, repaint_ || fresh_panel || panel->repaint);
  }
  border_ = picture.border;
  wide_ = panel != nullptr && panel_ != nullptr;
  have_picture_ = true;
  repaint_ = false;
}

// Sharp scaling: whole multiples with no blur where they fit; else the
// nearest whole multiples below, smoothed to the exact size, so only the
// seams between pixels soften.
SDL_Texture* TexturePath::Prescaled(const SDL_Rect& picture) {
  const int mx = std::max(1, picture.w / source_w_), my = std::max(1, picture.h / source_h_);
  const int pw = mx * source_w_, ph = my * source_h_;
  if (pw == picture.w && ph == picture.h) return source_;
  if (!prescaled_ || prescaled_w_ != pw || prescaled_h_ != ph) {
    Destroy(&prescaled_);
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pw, ph);
    if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    prescaled_w_ = pw;
    prescaled_h_ = ph;
  }
  if (!prescaled_ || SDL_SetRenderTarget(renderer_, prescaled_) != 0) return source_;
  SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  return prescaled_;
}

void TexturePath::Show() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (have_picture_ && out_w >= 8 && out_h >= 8) {
    const PictureRect r = Layout(out_w, out_h, wide_);
    const PictureRect left = wide_ ? LeftPart(r) : r;
    const SDL_Rect picture{left.x, left.y, left.w, left.h};
    SDL_Texture* shown = Prescaled(picture);
    SDL_SetRenderDrawColor(renderer_, (border_ >> 16) & 0xFF, (border_ >> 8) & 0xFF, border_ & 0xFF, 255);
    const SDL_Rect frame_rect{r.x - r.border, r.y - r.border, r.w + 2 * r.border, r.h + 2 * r.border};
    SDL_RenderFillRect(renderer_, &frame_rect);
    SDL_RenderCopy(renderer_, shown, nullptr, &picture);
    if (wide_) {
      const PictureRect right = RightPart(r);
      const SDL_Rect panel{right.x, right.y, right.w, right.h};
      SDL_RenderCopy(renderer_, panel_, nullptr, &panel);
    }
  }
  SDL_RenderPresent(renderer_);
}

}  // namespace

std::unique_ptr<RenderPath> MakeTexturePath(SDL_Window* window, Uint32 flags, bool on_card_only) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
  if (!renderer) return nullptr;
  if (on_card_only && !OnGraphicsCard(renderer)) {
    SDL_DestroyRenderer(renderer);
    return nullptr;
  }
  return std::make_unique<TexturePath>(renderer);
}

}  // namespace hosts
