// The x-ray panel: where memory bytes lie on its map, which part the display
// shows for given start addresses and pitches (the 64 KB wrap too), the
// words for register states, the palette's written-entry frames, and text
// mode's character and attribute planes as a machine hands them over.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dos/clock.h"
#include "hosts/xray/xray_panel.h"
#include "tests/support/frame_host.h"

namespace hosts {
namespace {

// Mode 13h as the BIOS sets it: chain-4, doubleword addressing, 320 bytes a
// row, every row on two scan lines.
std::unique_ptr<pc::FramePacket> Mode13() {
  auto p = std::make_unique<pc::FramePacket>();
  pc::XraySnapshot& x = p->xray;
  x.crtc[0x09] = 0x41;
  x.crtc[0x13] = 0x28;
  x.crtc[0x14] = 0x40;
  x.crtc[0x17] = 0xA3;
  x.sequencer[0x01] = 0x01;
  x.sequencer[0x02] = 0x0F;
  x.sequencer[0x04] = 0x0E;
  x.graphics[0x05] = 0x40;
  x.graphics[0x06] = 0x05;
  x.attribute[0x10] = 0x41;
  x.video_enabled = true;
  x.chained = true;
  x.bios_mode = 0x13;
  p->frame.width = 320;
  p->frame.height = 200;
  return p;
}

// The dragon scroller's unchained layout: four 320-pixel screens side by
// side, 320 bytes a row in each plane, byte addressing.
void Unchain(pc::XraySnapshot& x) {
  x.chained = false;
  x.sequencer[0x04] = 0x06;
  x.crtc[0x14] = 0x00;
  x.crtc[0x17] = 0xE3;
  x.crtc[0x13] = 0xA0;
}

void SetStart(pc::XraySnapshot& x, std::uint16_t start) {
  x.crtc[0x0C] = static_cast<std::uint8_t>(start >> 8);
  x.crtc[0x0D] = static_cast<std::uint8_t>(start);
}

bool Shown(const std::vector<std::uint8_t>& cells, int cx, int cy) {
  return cells[static_cast<std::size_t>(cy) * MemoryMap::kCellsX + cx] != 0;
}

TEST(XrayMap, PointsAndBytesAgreeBothWays) {
  struct Case {
    bool chained;
    int plane;
    std::uint16_t offset;
    MapPoint at;
  };
  const Case cases[] = {
      {false, 0, 0, {0, 0}},          {false, 3, 0, {3, 0}},
      {false, 1, 320, {1, 1}},        // offset 320 begins the second row: 1281 = 1280 + 1
      {false, 2, 65535, {1022, 204}}, // the last quad: 262142 = 204 * 1280 + 1022
      {true, 1, 0, {1, 0}},           // ring byte 1
      {true, 0, 64000, {0, 200}},     // ring byte 64000: row 200 of the ring
      {true, 3, 65532, {255, 204}},   // ring byte 65535
      {true, 2, 5, {320 + 6, 0}},     // plane 2 offset 5: bank 1, the ring slot of byte 6
  };
  for (const Case& c : cases) {
    const MapPoint p = MapPointOf(c.chained, c.plane, c.offset);
    EXPECT_EQ(p, c.at) << c.chained << " " << c.plane << " " << c.offset << ": " << p.x << "," << p.y;
    EXPECT_EQ(PlaneIndexAt(c.chained, p.x, p.y), c.plane * 65536 + c.offset);
  }
  EXPECT_EQ(PlaneIndexAt(false, 1024, 204), -1);  // past 256 KB in the part-filled last row
  EXPECT_EQ(PlaneIndexAt(true, 256, 204), -1);    // past the ring's 65536 bytes
}

TEST(XrayMap, ShownPartFollowsStartAndPitch) {
  // Dragon scroller at start 80: screen two, memory pixels x 320..639, y 0..199.
  auto dragon = Mode13();
  Unchain(dragon->xray);
  SetStart(dragon->xray, 80);
  std::vector<std::uint8_t> cells = ShownCells(dragon->xray);
  EXPECT_TRUE(Shown(cells, 80, 0));
  EXPECT_TRUE(Shown(cells, 159, 66));
  EXPECT_FALSE(Shown(cells, 79, 0));
  EXPECT_FALSE(Shown(cells, 160, 0));
  EXPECT_FALSE(Shown(cells, 100, 67));  // rows 201.. of memory stay off screen
  EXPECT_EQ(std::count(cells.begin(), cells.end(), 1), 80 * 67);

  // One pel-panning pixel more reaches one byte into the next column of cells.
  dragon->xray.attribute[0x13] = 2;
  cells = ShownCells(dragon->xray);
  EXPECT_TRUE(Shown(cells, 160, 0));

  // Half the pitch (640 bytes): rows alternate between screens one and three,
  // screens two and four are never shown, and only 100 map rows are used.
  auto half = Mode13();
  Unchain(half->xray);
  half->xray.crtc[0x13] = 0x50;
  cells = ShownCells(half->xray);
  EXPECT_TRUE(Shown(cells, 0, 0));
  EXPECT_TRUE(Shown(cells, 79, 0));
  EXPECT_FALSE(Shown(cells, 80, 0));
  EXPECT_TRUE(Shown(cells, 160, 0));
  EXPECT_TRUE(Shown(cells, 239, 33));
  EXPECT_FALSE(Shown(cells, 240, 0));
  EXPECT_FALSE(Shown(cells, 0, 34));
}

TEST(XrayMap, PictureRollWrapsAt64K) {
  // Start 16000 (counter units, doubleword): ring byte 64000 on. 1536 bytes
  // to the end of the ring, then from byte 0 to 62463.
  auto roll = Mode13();
  SetStart(roll->xray, 16000);
  const std::vector<std::uint8_t> cells = ShownCells(roll->xray);
  EXPECT_TRUE(Shown(cells, 0, 66));    // ring row 200 (64000)
  EXPECT_TRUE(Shown(cells, 63, 68));   // ring byte 65535 at x 255 of row 204
  EXPECT_FALSE(Shown(cells, 64, 68));  // past the ring
  EXPECT_TRUE(Shown(cells, 0, 0));     // wrapped to byte 0
  EXPECT_TRUE(Shown(cells, 15, 65));   // byte 62463 (x 63, row 195): the last shown
  EXPECT_FALSE(Shown(cells, 16, 65));  // bytes 62464.. of rows 195-197
  EXPECT_FALSE(Shown(cells, 70, 65));
  EXPECT_TRUE(Shown(cells, 70, 66));   // row 200 again
  for (int cx = 80; cx < MemoryMap::kCellsX; cx += 7) EXPECT_FALSE(Shown(cells, cx, 10)) << cx;  // hidden banks

  // Text mode shows no graphics memory.
  roll->xray.graphics[0x06] = 0x0E;
  const std::vector<std::uint8_t> text = ShownCells(roll->xray);
  EXPECT_EQ(std::count(text.begin(), text.end(), 1), 0);
}

TEST(XrayRegisters, WordsForRegisterStates) {
  struct Case {
    const char* what;
    void (*set)(pc::XraySnapshot&);
    const char* name;
    const char* value;
    const char* words;
  };
  const Case cases[] = {
      {"mode 13h", [](pc::XraySnapshot&) {}, "MODE", "13h", "320x200x256, chain-4"},
      {"mode 13h", [](pc::XraySnapshot&) {}, "START", "0000", "view at x 0, y 0"},
      {"mode 13h", [](pc::XraySnapshot&) {}, "OFFSET", "28", "rows 320 bytes apart"},
      {"mode 13h", [](pc::XraySnapshot&) {}, "MAXSCAN", "41", "200 rows of 2 lines"},
      {"mode 13h", [](pc::XraySnapshot&) {}, "MEMORY", "0E", "one 64 KB ring (chain-4)"},
      {"mode 13h", [](pc::XraySnapshot&) {}, "ADDRESS", "40 A3", "doubleword addressing"},
      {"mode 13h", [](pc::XraySnapshot&) {}, "SCREEN", "on", "refreshed from memory"},
      {"roll", [](pc::XraySnapshot& x) { SetStart(x, 16000); }, "START", "3E80", "view at x 0, y 200"},
      {"dragon", [](pc::XraySnapshot& x) { Unchain(x), SetStart(x, 80); }, "START", "0050", "view at x 320, y 0"},
      {"dragon", [](pc::XraySnapshot& x) { Unchain(x); }, "OFFSET", "A0", "rows 1280 bytes apart"},
      {"dragon", [](pc::XraySnapshot& x) { Unchain(x); }, "MEMORY", "06", "planes apart, mask F"},
      {"dragon", [](pc::XraySnapshot& x) { Unchain(x); }, "ADDRESS", "00 E3", "byte addressing"},
      {"dragon", [](pc::XraySnapshot& x) { Unchain(x), x.attribute[0x13] = 4; }, "PANNING", "04", "picture 2 px left"},
      {"coarse warp", [](pc::XraySnapshot& x) { x.crtc[0x09] = 0x67; }, "MAXSCAN", "67", "50 rows of 8 lines"},
      {"coarse warp", [](pc::XraySnapshot& x) { x.crtc[0x14] = 0x60; }, "ADDRESS", "60 A3", "doubleword, count by 4"},
      {"doubling", [](pc::XraySnapshot& x) { x.crtc[0x09] = 0x81; }, "MAXSCAN", "81", "100 rows of 4 lines (2x)"},
      {"border", [](pc::XraySnapshot& x) { x.attribute[0x11] = 0x2A; }, "BORDER", "2A", "overscan is entry 42"},
      {"screen off", [](pc::XraySnapshot& x) { x.sequencer[0x01] = 0x21; }, "SCREEN", "off", "refresh stopped: black"},
      {"palette set", [](pc::XraySnapshot& x) { x.video_enabled = false; }, "SCREEN", "off",
       "palette being set: black"},
      {"text", [](pc::XraySnapshot& x) { x.graphics[0x06] = 0x0E, x.bios_mode = 3, x.crtc[0x09] = 0x4F; }, "MAXSCAN",
       "4F", "16-line character cells"},
      {"text", [](pc::XraySnapshot& x) { x.graphics[0x06] = 0x0E, x.bios_mode = 3; }, "MODE", "03h", "80x25 text"},
  };
  for (const Case& c : cases) {
    auto p = Mode13();
    c.set(p->xray);
    const std::vector<RegisterLine> lines = DescribeRegisters(p->xray);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const RegisterLine& l) { return l.name == c.name; });
    ASSERT_NE(line, lines.end()) << c.what << " " << c.name;
    EXPECT_EQ(line->value, c.value) << c.what << " " << c.name;
    EXPECT_EQ(line->words, c.words) << c.what << " " << c.name;
  }
}

// Pixels of one colour in a rendered panel.
int Count(const std::vector<std::uint32_t>& px, std::uint32_t colour) {
  return static_cast<int>(std::count(px.begin(), px.end(), colour));
}

TEST(XrayPanelRender, WrittenEntriesAreFramedAndChangesHighlighted) {
  auto p = Mode13();
  p->xray.has_memory = true;
  XrayInfo info{"kambrel", "TitleCard", 70.0};
  std::vector<std::uint32_t> before(kXrayPanelWidth * kXrayPanelHeight), after(before.size());
  XrayPanel panel;
  p->number = 100;
  panel.Render(*p, info, before.data(), kXrayPanelWidth);
  // Entries 17 and 200 written since the last frame: a white frame 2 px
  // wide around each swatch, 18x18 less the 14x14 colour inside.
  p->xray.palette_written[17 / 8] |= 1u << (17 % 8);
  p->xray.palette_written[200 / 8] |= 1u << (200 % 8);
  p->number = 101;
  panel.Render(*p, info, after.data(), kXrayPanelWidth);
  EXPECT_EQ(Count(after, 0xFFFFFFFFu) - Count(before, 0xFFFFFFFFu), 2 * (18 * 18 - 14 * 14));

  // A start address change is highlighted for half a second, then not.
  const std::uint32_t highlight = 0xFF8A6200u;
  const int quiet = Count(after, highlight);
  SetStart(p->xray, 80);
  p->number = 102;
  panel.Render(*p, info, after.data(), kXrayPanelWidth);
  EXPECT_GT(Count(after, highlight), quiet);
  p->number = 102 + 35;
  panel.Render(*p, info, after.data(), kXrayPanelWidth);
  EXPECT_EQ(Count(after, highlight), quiet);
}

// The window draws again only what changed: after any change the panel
// must equal one drawn whole, and every row that differs must be flagged.
TEST(XrayPanelRender, DrawingOnlyChangedPartsEqualsDrawingItWhole) {
  auto p = Mode13();
  p->xray.has_memory = true;
  for (int i = 0; i < 4 * 65536; ++i) p->xray.planes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 11));
  for (int i = 0; i < 768; ++i) p->frame.palette[i] = static_cast<std::uint8_t>((i * 5) % 64);
  XrayInfo info{"kambrel", "TitleCard", 70.0};
  struct Step {
    const char* what;
    std::function<void(pc::FramePacket&, XrayInfo&)> change;
  };
  const Step steps[] = {
      {"first", [](pc::FramePacket&, XrayInfo&) {}},
      {"nothing", [](pc::FramePacket&, XrayInfo&) {}},
      {"a colour", [](pc::FramePacket& q, XrayInfo&) { q.frame.palette[3 * 77] ^= 0x21; }},
      {"an entry written", [](pc::FramePacket& q, XrayInfo&) { q.xray.palette_written[3] = 0x10; }},
      {"none written", [](pc::FramePacket& q, XrayInfo&) { q.xray.palette_written[3] = 0; }},
      {"a byte the map shows", [](pc::FramePacket& q, XrayInfo&) { q.xray.planes[PlaneIndexAt(true, 8, 6)] ^= 0xFF; }},
      {"the start address", [](pc::FramePacket& q, XrayInfo&) { SetStart(q.xray, 320); }},
      {"the highlight ends", [](pc::FramePacket& q, XrayInfo&) { q.number += 40; }},
      {"the border", [](pc::FramePacket& q, XrayInfo&) { q.xray.attribute[0x11] = 9; }},
      {"unchained", [](pc::FramePacket& q, XrayInfo&) { Unchain(q.xray); }},
      {"the scene and fps",
       [](pc::FramePacket&, XrayInfo& i) {
         i.scene = "Dragon";
         i.fps = 35.5;
       }},
      {"memory not captured", [](pc::FramePacket& q, XrayInfo&) { q.xray.has_memory = false; }},
      {"captured again", [](pc::FramePacket& q, XrayInfo&) { q.xray.has_memory = true; }},
      {"text mode", [](pc::FramePacket& q, XrayInfo&) { q.xray.graphics[0x06] = 0x0E; }},
      {"a character", [](pc::FramePacket& q, XrayInfo&) { q.xray.planes[2 * 81] ^= 0x40; }},
      {"an attribute", [](pc::FramePacket& q, XrayInfo&) { q.xray.planes[65536 + 2 * 81] ^= 0x77; }},
      {"a cell past the page", [](pc::FramePacket& q, XrayInfo&) { q.xray.planes[65536 + 2 * 2600] ^= 0x07; }},
      {"the attribute palette", [](pc::FramePacket& q, XrayInfo&) { q.xray.attribute[0x07] ^= 0x3F; }},
      {"blink off", [](pc::FramePacket& q, XrayInfo&) { q.xray.attribute[0x10] ^= 0x08; }},
      {"graphics again", [](pc::FramePacket& q, XrayInfo&) { q.xray.graphics[0x06] = 0x05; }},
  };
  const std::size_t n = static_cast<std::size_t>(kXrayPanelWidth) * kXrayPanelHeight;
  std::vector<std::uint32_t> kept(n), previous(n);
  XrayPanel by_parts, whole;
  p->number = 100;
  for (const Step& step : steps) {
    step.change(*p, info);
    ++p->number;
    std::vector<std::uint8_t> rows(kXrayPanelHeight, 0);
    by_parts.Render(*p, info, kept.data(), kXrayPanelWidth, rows.data());
    std::vector<std::uint32_t> want(n);
    whole.Render(*p, info, want.data(), kXrayPanelWidth);
    for (int y = 0; y < kXrayPanelHeight; ++y) {
      const auto row = [&](const std::vector<std::uint32_t>& v) { return v.begin() + y * kXrayPanelWidth; };
      ASSERT_TRUE(std::equal(row(want), row(want) + kXrayPanelWidth, row(kept))) << step.what << ", row " << y;
      if (!std::equal(row(want), row(want) + kXrayPanelWidth, row(previous))) {
        EXPECT_TRUE(rows[y]) << step.what << ": row " << y << " changed unflagged";
      }
    }
    previous = want;
  }
}

// Text mode keeps its page apart from the planes; the frame packet's copy of
// memory must still hold it, and the map show it: characters at the left,
// attributes at the right, the page the display shows outlined.
TEST(XrayPanelRender, TextModeMapShowsTheCharacterAndAttributePlanes) {
  testing_support::TestMachine pc;
  pc.link().memory_every = 1;
  pc.vga().text.at(5, 2) = {'K', 0x1E};  // yellow on blue
  pc.vga().text.at(6, 2) = {'z', 0x9C};  // bright red on blue, blinking
  pc.vga().text.at(79, 24) = {'!', 0x07};
  auto packet = std::make_unique<pc::FramePacket>();
  bool taken = false;
  testing_support::RunWithFrameHost(
      pc,
      [&](const pc::FramePacket& p) {
        if (!taken && p.xray.has_memory) *packet = p, taken = true;
      },
      [] { dos::Delay(50); });
  ASSERT_TRUE(taken);
  const pc::XraySnapshot& x = packet->xray;
  EXPECT_EQ(x.planes[2 * (2 * 80 + 5)], 'K');
  EXPECT_EQ(x.planes[65536 + 2 * (2 * 80 + 5)], 0x1E);
  EXPECT_EQ(x.planes[2 * 1999], '!');  // the page's last cell

  std::vector<std::uint32_t> px(kXrayPanelWidth * kXrayPanelHeight);
  XrayPanel panel;
  panel.Render(*packet, {"kambrel", "", 70.0}, px.data(), kXrayPanelWidth);
  constexpr int kMapTop = 584 + 18;  // below the heading of the panel's memory part
  auto at = [&](int mx, int my) { return px[static_cast<std::size_t>(kMapTop + my) * kXrayPanelWidth + mx]; };
  auto dac = [&](int entry) {
    const std::uint8_t* c = packet->frame.palette + 3 * entry;
    return 0xFF000000u | (c[0] * 255u + 31) / 63 << 16 | (c[1] * 255u + 31) / 63 << 8 | (c[2] * 255u + 31) / 63;
  };
  // The outline: a 160x50 frame around the page in each plane's half.
  int outline = 0;
  for (int my = 0; my < MemoryMap::kCellsY; ++my)
    for (int mx = 0; mx < MemoryMap::kCellsX; ++mx) outline += at(mx, my) == 0xFFFFF040u;
  EXPECT_EQ(outline, 2 * (2 * 160 + 2 * 48));
  EXPECT_EQ(at(0, 0), 0xFFFFF040u);
  EXPECT_EQ(at(160 + 159, 49), 0xFFFFF040u);
  // Cell 5 of row 2: two map columns from x 10 (characters) and 170
  // (attributes), two map rows from y 4.
  for (int dx : {0, 1})
    for (int dy : {0, 1}) {
      EXPECT_EQ(at(10 + dx, 4 + dy), 0xFF4B4B4Bu) << dx << "," << dy;  // 'K', 75
      EXPECT_EQ(at(170 + dx, 4 + dy), dac(x.attribute[dy == 0 ? 0x0E : 0x01])) << dx << "," << dy;
    }
  // Cell 6 blinks: its background is 1 (blue), not 9.
  ASSERT_TRUE(x.attribute[0x10] & 0x08);
  ASSERT_NE(dac(x.attribute[0x01]), dac(x.attribute[0x09]));
  EXPECT_EQ(at(12, 4), 0xFF7A7A7Au);  // 'z', 122
  EXPECT_EQ(at(172, 4), dac(x.attribute[0x0C]));
  EXPECT_EQ(at(172, 5), dac(x.attribute[0x01]));
  // A blank cell: the space's grey, the page's grey on black.
  EXPECT_EQ(at(40, 20), 0xFF202020u);
  EXPECT_EQ(at(200, 20), dac(x.attribute[0x07]));
  EXPECT_EQ(at(200, 21), dac(x.attribute[0x00]));
}

}  // namespace
}  // namespace hosts
