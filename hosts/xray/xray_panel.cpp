#include "hosts/xray/xray_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/font/font8x16.h"

namespace hosts {
namespace {

constexpr int kPlaneBytes = pc::VgaMemory::kPlaneSize;
constexpr std::int64_t kFrameNs = 14268;  // ns/1000 of one frame (359200 dots at 25.175 MHz): 14.268 ms
constexpr std::uint64_t kHighlightFrames = 35;  // half a second at 70 Hz

// Colours of the panel (ARGB8888).
constexpr std::uint32_t kBackground = 0xFF12161Cu;
constexpr std::uint32_t kHeading = 0xFF8FB8FFu;
constexpr std::uint32_t kText = 0xFFD0D4D8u;
constexpr std::uint32_t kDim = 0xFF7A828Cu;
constexpr std::uint32_t kHighlight = 0xFF8A6200u;
constexpr std::uint32_t kOutline = 0xFFFFF040u;
constexpr std::uint32_t kWrittenMark = 0xFFFFFFFFu;

// The panel's rows: where each section starts (pixels from the top).
constexpr int kInfoTop = 20;
constexpr int kBusyBarTop = 86;
constexpr int kPaletteTop = 100;
constexpr int kSwatch = 18;  // pixels a palette cell
constexpr int kRegistersTop = 414;
constexpr int kMemoryTop = 584;
constexpr int kMapLeft = 0;

void Fill(std::uint32_t* out, int stride, int x, int y, int w, int h, std::uint32_t colour) {
  for (int j = std::max(0, y); j < std::min(kXrayPanelHeight, y + h); ++j)
    std::fill(out + j * stride + std::max(0, x), out + j * stride + std::min(kXrayPanelWidth, x + w), colour);
}

// Text in the show's own 8x16 font, cut at the panel's right edge.
void Text(std::uint32_t* out, int stride, int x, int y, const std::string& text, std::uint32_t fg) {
  for (unsigned char ch : text) {
    if (x + 8 > kXrayPanelWidth) return;
    for (int line = 0; line < 16; ++line) {
      const unsigned bits = kFont8x16[ch][line];
      std::uint32_t* row = out + (y + line) * stride + x;
      for (int b = 0; b < 8; ++b)
        if (bits & (0x80u >> b)) row[b] = fg;
    }
    x += 8;
  }
}

std::uint32_t Argb(const std::uint8_t* dac, int entry) {
  const std::uint32_t r = (dac[3 * entry] * 255u + 31) / 63, g = (dac[3 * entry + 1] * 255u + 31) / 63,
                      b = (dac[3 * entry + 2] * 255u + 31) / 63;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace

XrayInfo XrayInfoOf(const pc::FramePacket& packet, double fps) {
  XrayInfo info;
  const pc::XraySnapshot& x = packet.xray;
  info.program.assign(x.program, strnlen(x.program, sizeof x.program));
  info.scene.assign(x.scene, strnlen(x.scene, sizeof x.scene));
  info.fps = fps;
  return info;
}

namespace {

// Rows of the panel's parts: each is drawn whole over the background.
constexpr int kInfoRows[2] = {kInfoTop, kBusyBarTop + 6};
constexpr int kPaletteRows[2] = {kPaletteTop, kRegistersTop};
constexpr int kRegisterRows[2] = {kRegistersTop, kMemoryTop};
constexpr int kMemoryRows[2] = {kMemoryTop, kXrayPanelHeight};

// Where each cell of the map takes its byte (PlaneIndexAt of its corner), -1 past memory.
const std::vector<int>& MapIndexes(bool chained) {
  static const std::vector<int> tables[2] = {[] {
    std::vector<int> t;
    for (int cy = 0; cy < MemoryMap::kCellsY; ++cy)
      for (int cx = 0; cx < MemoryMap::kCellsX; ++cx)
        t.push_back(PlaneIndexAt(false, cx * MemoryMap::kCellW, cy * MemoryMap::kCellH));
    return t;
  }(), [] {
    std::vector<int> t;
    for (int cy = 0; cy < MemoryMap::kCellsY; ++cy)
      for (int cx = 0; cx < MemoryMap::kCellsX; ++cx)
        t.push_back(PlaneIndexAt(true, cx * MemoryMap::kCellW, cy * MemoryMap::kCellH));
    return t;
  }()};
  return tables[chained ? 1 : 0];
}

bool SameLines(const std::vector<RegisterLine>& a, const std::vector<RegisterLine>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].value != b[i].value || a[i].words != b[i].words) return false;
  return true;
}

// The registers ShownCells reads.
std::vector<std::uint8_t> ShapeKey(const pc::XraySnapshot& x) {
  return {x.graphics[0x06], x.crtc[0x09], x.crtc[0x0C], x.crtc[0x0D], x.crtc[0x13],
          x.crtc[0x14],     x.crtc[0x17], x.attribute[0x13], static_cast<std::uint8_t>(x.chained)};
}

// Text mode's map: planes 0 and 1 side by side, each a stored row of 80
// cells on kTextCellH map rows, a cell kTextCellW map columns wide.
constexpr int kTextCellW = 2, kTextCellH = 2;
constexpr int kTextPlaneWidth = pc::TextScreen::kColumns * kTextCellW;  // 160: a plane's half of the map
constexpr int kTextMapRows = MemoryMap::kCellsY / kTextCellH;         // 34 stored rows
constexpr int kTextPageHeight = pc::TextScreen::kRows * kTextCellH;   // the page the display shows, at the top
static_assert(2 * kTextPlaneWidth == MemoryMap::kCellsX);

// What the text map shows: the attribute palette, blink and the cells' bytes.
void AppendTextKey(const pc::XraySnapshot& x, std::vector<std::uint8_t>* key) {
  key->insert(key->end(), x.attribute, x.attribute + 0x11);
  for (int i = 0; i < kTextMapRows * pc::TextScreen::kColumns; ++i) {
    key->push_back(x.planes[2 * i]);
    key->push_back(x.planes[kPlaneBytes + 2 * i]);
  }
}

// What the map shows, the palette aside: the registers, then its bytes.
void MapKey(const pc::XraySnapshot& x, std::vector<std::uint8_t>* key) {
  const std::vector<std::uint8_t> shape = ShapeKey(x);
  key->assign(shape.begin(), shape.end());  // keeps its capacity: no new buffer a frame
  key->push_back(x.has_memory);
  if (!x.has_memory) return;
  if (!ScanShapeOf(x).graphics) {
    AppendTextKey(x, key);
    return;
  }
  const std::vector<int>& indexes = MapIndexes(x.chained);
  const std::size_t head = key->size();
  key->resize(head + indexes.size());
  std::uint8_t* bytes = key->data() + head;
  for (std::size_t i = 0; i < indexes.size(); ++i) bytes[i] = indexes[i] < 0 ? 0 : x.planes[indexes[i]];
}

// The character and attribute planes in text mode: a character as the grey
// of its code, an attribute as its foreground over its background colour,
// both picked as the scanout picks them.
void DrawTextMemory(const pc::XraySnapshot& x, const std::uint8_t* palette, std::uint32_t* out, int stride,
                    int map_top) {
  const int background_mask = (x.attribute[0x10] & 0x08) ? 0x07 : 0x0F;  // bit 7 blinks instead
  for (int my = 0; my < MemoryMap::kCellsY; ++my) {
    std::uint32_t* row = out + (map_top + my) * stride + kMapLeft;
    const int stored_row = my / kTextCellH;
    if (stored_row >= kTextMapRows) {
      std::fill(row, row + MemoryMap::kCellsX, kBackground);
      continue;
    }
    for (int mx = 0; mx < MemoryMap::kCellsX; ++mx) {
      const int plane = mx / kTextPlaneWidth, px = mx % kTextPlaneWidth;
      const int offset = 2 * (stored_row * pc::TextScreen::kColumns + px / kTextCellW);
      const std::uint8_t byte = x.planes[plane * kPlaneBytes + offset];
      const int entry = my % kTextCellH == 0 ? byte & 0x0F : (byte >> 4) & background_mask;
      const std::uint32_t c = plane == 0 ? 0xFF000000u | byte * 0x010101u : Argb(palette, x.attribute[entry]);
      if (my >= kTextPageHeight) {
        row[mx] = 0xFF000000u | ((c >> 1) & 0x7F7F7Fu);  // off screen: dimmed
      } else if (my == 0 || my == kTextPageHeight - 1 || px == 0 || px == kTextPlaneWidth - 1) {
        row[mx] = kOutline;
      } else {
        row[mx] = c;
      }
    }
  }
}

}  // namespace

void XrayPanel::Render(const pc::FramePacket& packet, const XrayInfo& info, std::uint32_t* out, int stride,
                       std::uint8_t* changed) {
  const pc::XraySnapshot& x = packet.xray;
  const pc::Frame& frame = packet.frame;
  const bool all = !changed || !drawn_;
  drawn_ = changed != nullptr;
  auto begin_part = [&](const int rows[2]) {
    if (all) return;
    Fill(out, stride, 0, rows[0], kXrayPanelWidth, rows[1] - rows[0], kBackground);
    std::fill(changed + rows[0], changed + rows[1], 1);
  };
  if (all) {
    Fill(out, stride, 0, 0, kXrayPanelWidth, kXrayPanelHeight, kBackground);
    Fill(out, stride, 0, 0, kXrayPanelWidth, 16, 0xFF24364Cu);
    Text(out, stride, 4, 0, "X-RAY", kOutline);
    Text(out, stride, 4 + 8 * 7, 0, "how this frame is made", kDim);
    if (changed) std::fill(changed, changed + kXrayPanelHeight, 1);
  }

  // The show: where it is and how hard the emulated CPU works (new every frame).
  begin_part(kInfoRows);
  Text(out, stride, 4, kInfoTop, "program " + info.program, kText);
  Text(out, stride, 4, kInfoTop + 16, "scene   " + (info.scene.empty() ? std::string("-") : info.scene), kText);
  Text(out, stride, 4, kInfoTop + 32,
       FormatText("frame %llu  t %.3f s", static_cast<unsigned long long>(packet.number),
              static_cast<double>(packet.time_ns) / 1e9),
       kText);
  const double busy = std::clamp(static_cast<double>(x.busy_ns) / (1000.0 * kFrameNs), 0.0, 1.0);
  Text(out, stride, 4, kInfoTop + 48, FormatText("%.1f fps shown  CPU busy %3.0f%%", info.fps, 100 * busy), kText);
  Fill(out, stride, 4, kBusyBarTop, kXrayPanelWidth - 8, 6, 0xFF303840u);
  Fill(out, stride, 4, kBusyBarTop, static_cast<int>((kXrayPanelWidth - 8) * busy + 0.5), 6, 0xFF50C060u);

  const bool palette_changed = all || std::memcmp(palette_, frame.palette, sizeof palette_) != 0;
  if (palette_changed || std::memcmp(palette_written_, x.palette_written, sizeof palette_written_) != 0) {
    std::memcpy(palette_, frame.palette, sizeof palette_);
    std::memcpy(palette_written_, x.palette_written, sizeof palette_written_);
    begin_part(kPaletteRows);
    DrawPalette(packet, out, stride);
  }

  // A changed value stands out for a moment.
  std::vector<RegisterLine> lines = DescribeRegisters(x);
  if (last_values_.size() != lines.size()) {
    last_values_.assign(lines.size(), {});
    changed_at_.assign(lines.size(), 0);
    for (std::size_t i = 0; i < lines.size(); ++i) last_values_[i] = lines[i].value;
  }
  std::vector<std::uint8_t> fresh(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].value != last_values_[i]) {
      last_values_[i] = lines[i].value;
      changed_at_[i] = packet.number;
    }
    fresh[i] = changed_at_[i] != 0 && packet.number - changed_at_[i] < kHighlightFrames;
  }
  const std::uint32_t border = Argb(frame.palette, x.attribute[0x11]);
  if (all || !SameLines(lines, lines_) || fresh != fresh_ || border != register_border_) {
    lines_ = std::move(lines);
    fresh_ = std::move(fresh);
    register_border_ = border;
    begin_part(kRegisterRows);
    DrawRegisters(packet, out, stride);
  }

  // The map shows one byte a cell: those bytes, the palette (compared
  // above) and the registers decide it.
  MapKey(x, &key_scratch_);
  if (palette_changed || key_scratch_ != map_key_) {
    map_key_.swap(key_scratch_);
    begin_part(kMemoryRows);
    DrawMemory(packet, out, stride);
  }
}

// The DAC, written entries outlined.
void XrayPanel::DrawPalette(const pc::FramePacket& packet, std::uint32_t* out, int stride) const {
  const pc::XraySnapshot& x = packet.xray;
  Text(out, stride, 4, kPaletteTop, "PALETTE", kHeading);
  Text(out, stride, 4 + 8 * 9, kPaletteTop, "white frame: written", kDim);
  const int grid_left = (kXrayPanelWidth - 16 * kSwatch) / 2, grid_top = kPaletteTop + 18;
  for (int e = 0; e < 256; ++e) {
    const int cx = grid_left + (e % 16) * kSwatch, cy = grid_top + (e / 16) * kSwatch;
    if (x.palette_written[e >> 3] & (1u << (e & 7))) Fill(out, stride, cx, cy, kSwatch, kSwatch, kWrittenMark);
    Fill(out, stride, cx + 2, cy + 2, kSwatch - 4, kSwatch - 4, Argb(packet.frame.palette, e));
  }
}

// The registers that shape the picture.
void XrayPanel::DrawRegisters(const pc::FramePacket&, std::uint32_t* out, int stride) const {
  Text(out, stride, 4, kRegistersTop, "REGISTERS", kHeading);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const int y = kRegistersTop + 18 + static_cast<int>(i) * 16;
    if (fresh_[i]) Fill(out, stride, 0, y, kXrayPanelWidth, 16, kHighlight);
    Text(out, stride, 4, y, lines_[i].name, kHeading);
    Text(out, stride, 4 + 8 * 8, y, lines_[i].value, fresh_[i] ? 0xFFFFFFFFu : kOutline);
    Text(out, stride, 4 + 8 * 14, y, lines_[i].words, kText);
    if (lines_[i].name == "BORDER") Fill(out, stride, kXrayPanelWidth - 14, y + 3, 10, 10, register_border_);
  }
}

// Video memory through the palette, the part on screen outlined.
void XrayPanel::DrawMemory(const pc::FramePacket& packet, std::uint32_t* out, int stride) {
  const pc::XraySnapshot& x = packet.xray;
  const pc::Frame& frame = packet.frame;
  const int map_top = kMemoryTop + 18;
  Text(out, stride, 4, kMemoryTop, "VIDEO MEMORY 256 KB", kHeading);
  if (!x.has_memory) {
    Text(out, stride, 4, map_top, "(not captured)", kDim);
    return;
  }
  const int legend = map_top + MemoryMap::kCellsY + 4;
  if (!ScanShapeOf(x).graphics) {
    DrawTextMemory(x, frame.palette, out, stride, map_top);
    Text(out, stride, 4, legend, "plane 0: chars | plane 1: fg over bg", kDim);
    Text(out, stride, 4, legend + 16, "yellow: what the display shows", kDim);
    return;
  }
  if (std::vector<std::uint8_t> key = ShapeKey(x); shown_.empty() || key != shown_for_) {
    shown_ = ShownCells(x);
    shown_for_ = std::move(key);
  }
  std::uint32_t lut[256];
  for (int e = 0; e < 256; ++e) lut[e] = Argb(frame.palette, e);
  constexpr int kW = MemoryMap::kCellsX, kH = MemoryMap::kCellsY;
  auto shown = [&](int cx, int cy) {
    return cx >= 0 && cy >= 0 && cx < kW && cy < kH && shown_[static_cast<std::size_t>(cy) * kW + cx];
  };
  const std::vector<int>& indexes = MapIndexes(x.chained);
  for (int cy = 0; cy < kH; ++cy) {
    std::uint32_t* row = out + (map_top + cy) * stride + kMapLeft;
    for (int cx = 0; cx < kW; ++cx) {
      const int at = indexes[static_cast<std::size_t>(cy) * kW + cx];
      if (at < 0) {
        row[cx] = kBackground;
        continue;
      }
      const std::uint32_t c = lut[x.planes[at]];
      if (!shown(cx, cy)) {
        row[cx] = 0xFF000000u | ((c >> 1) & 0x7F7F7Fu);  // off screen: dimmed
      } else if (!shown(cx - 1, cy) || !shown(cx + 1, cy) || !shown(cx, cy - 1) || !shown(cx, cy + 1)) {
        row[cx] = kOutline;
      } else {
        row[cx] = c;
      }
    }
  }
  if (x.chained)
    Text(out, stride, 4, legend, "ring | planes' hidden bytes x3", kDim);
  else
    Text(out, stride, 4, legend, "planes 0-3 interleaved, 1280 px", kDim);
  Text(out, stride, 4, legend + 16, "yellow: what the display shows", kDim);
}

}  // namespace hosts
