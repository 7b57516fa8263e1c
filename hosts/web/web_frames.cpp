// The browser host's frames: each packet as the machine sends it, its
// sound mixed for Web Audio, its picture to the page when it changed, the
// x-ray panel's changed rows while the page shows the panel; and every
// frame's hash when the tests ask for it.
#include <cstring>

#include "hosts/web/web_page.h"
#include "hosts/web/web_state.h"
#include "pc/frame_ring.h"

namespace hosts::web {
namespace {

// Every frame's identity as the tests compare it: size, the palette as a PNG
// stores it (0..255) and the pixels, through two 32-bit lanes.
struct FrameHash {
  std::uint32_t a = 0x811C9DC5u, b = 0x9E3779B9u;
  void Add(std::uint8_t v) {
    a = (a ^ v) * 0x01000193u;
    b = (b ^ v) * 0x5BD1E995u;
    b ^= b >> 15;
  }
};

FrameHash HashFrame(const pc::Frame& f) {
  FrameHash h;
  for (int v : {f.width & 0xFF, f.width >> 8, f.height & 0xFF, f.height >> 8}) h.Add(static_cast<std::uint8_t>(v));
  for (std::uint8_t c : f.palette) h.Add(static_cast<std::uint8_t>((c * 255 + 31) / 63));
  const std::size_t n = static_cast<std::size_t>(f.width) * f.height;
  for (std::size_t i = 0; i < n; ++i) h.Add(f.pixels[i]);
  return h;
}

// Eight bytes a step (the C library's memcmp here takes four): every
// frame's picture is compared, a quarter megabyte in 640x400.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return false;
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool SamePicture(const pc::Frame& a, const pc::Frame& b) {
  return a.width == b.width && a.height == b.height && a.border == b.border &&
         SameBytes(a.palette, b.palette, sizeof a.palette) &&
         SameBytes(a.pixels, b.pixels, static_cast<std::size_t>(a.width) * a.height);
}

// The panel's changed rows to the page, as bytes r, g, b, a.
void SendPanel(const pc::FramePacket& packet) {
  if (!g_host.panel) {
    g_host.panel = std::make_unique<XrayPanel>();
    g_host.panel_argb.assign(static_cast<std::size_t>(kXrayPanelWidth) * kXrayPanelHeight, 0);
    g_host.panel_rgba.assign(g_host.panel_argb.size() * 4, 0);
  }
  g_host.panel_rows.assign(kXrayPanelHeight, 0);
  g_host.panel->Render(packet, XrayInfoOf(packet, web_shown_fps()), g_host.panel_argb.data(),
                       kXrayPanelWidth, g_host.panel_rows.data());
  int first = -1;
  for (int y = 0; y <= kXrayPanelHeight; ++y) {
    const bool row = y < kXrayPanelHeight && g_host.panel_rows[y];
    if (row && first < 0) first = y;
    if (row || first < 0) continue;
    for (int r = first; r < y; ++r)
      for (int x = 0; x < kXrayPanelWidth; ++x) {
        const std::size_t i = static_cast<std::size_t>(r) * kXrayPanelWidth + x;
        const std::uint32_t p = g_host.panel_argb[i];
        std::uint8_t* out = &g_host.panel_rgba[4 * i];
        out[0] = static_cast<std::uint8_t>(p >> 16);
        out[1] = static_cast<std::uint8_t>(p >> 8);
        out[2] = static_cast<std::uint8_t>(p);
        out[3] = 255;
      }
    web_panel(g_host.panel_rgba.data(), kXrayPanelWidth, first, y - first);
    first = -1;
  }
}

}  // namespace

// The link's semaphores are no-ops without threads (emscripten's stubs):
// the slot counters tell what is filled.
void OnFrame() {
  pc::HostLink& link = g_host.show->link;
  while (const pc::FramePacket* filled = pc::FilledFrameSlot(link)) {
    const pc::FramePacket& packet = *filled;
    // The first frame after an unseen run (Page Down, a jump): its sound starts
    // here, as a --scene run's does; the stretch not seen is never mixed (a
    // blocking half minute of it at a time in the page).
    const auto number = static_cast<std::int64_t>(packet.number);
    if (g_host.last_number >= 0 && number != g_host.last_number + 1) g_host.mixer = std::make_unique<AudioMixer>();
    g_host.last_number = number;
    g_host.stereo.clear();
    const int pairs = g_host.mixer->TakeFrame(packet, &g_host.stereo);
    const FrameHash hash = g_host.hashing ? HashFrame(packet.frame) : FrameHash{};
    web_packet(g_host.stereo.data(), pairs, static_cast<double>(packet.number), g_host.hashing, hash.a, hash.b);
    if (!g_host.has_shown || !SamePicture(packet.frame, *g_host.shown)) {
      pc::Frame& s = *g_host.shown;
      s.width = packet.frame.width;
      s.height = packet.frame.height;
      s.border = packet.frame.border;
      std::memcpy(s.palette, packet.frame.palette, sizeof s.palette);
      std::memcpy(s.pixels, packet.frame.pixels, static_cast<std::size_t>(s.width) * s.height);
      g_host.has_shown = true;
      web_picture(s.pixels, s.width, s.height, s.palette, s.border);
    }
    if (g_requests.xray && packet.xray.has_memory) SendPanel(packet);
    pc::ReleaseFrame(link);
  }
}

}  // namespace hosts::web
