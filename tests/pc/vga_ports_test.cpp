// The register units as a program reaches them through the VGA's ports: an
// index port and a data port each (the attribute controller: one port behind
// a flip-flop). An index past the last register reaches nothing: writes are
// lost and reads give FFh, with every real register left as it was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "dos/video_bios_adapter.h"
#include "pc/vga.h"

using pc::Vga;

namespace {

struct IndexedUnit {
  const char* name;
  std::uint16_t index_port, data_port;
  int registers;
  std::function<std::uint8_t(const Vga&, int)> reg;
};

std::vector<std::uint8_t> Registers(const Vga& vga, const IndexedUnit& unit) {
  std::vector<std::uint8_t> regs;
  for (int i = 0; i < unit.registers; ++i) regs.push_back(unit.reg(vga, i));
  return regs;
}

TEST(VgaPorts, IndexedUnitsReachTheirRegistersAndNothingPast) {
  const IndexedUnit units[] = {
      {"crtc", 0x3D4, 0x3D5, pc::Crtc::kRegisters, [](const Vga& v, int i) { return v.crtc.reg(i); }},
      {"sequencer", 0x3C4, 0x3C5, pc::Sequencer::kRegisters, [](const Vga& v, int i) { return v.sequencer.reg(i); }},
      {"graphics", 0x3CE, 0x3CF, pc::GraphicsController::kRegisters,
       [](const Vga& v, int i) { return v.graphics.reg(i); }},
  };
  for (const IndexedUnit& unit : units) {
    SCOPED_TRACE(unit.name);
    auto vga = std::make_unique<Vga>();
    dos::SetVideoMode(*vga, dos::VideoMode::kGraphics320x200);
    EXPECT_EQ(vga->In(unit.index_port, false), 0);  // a mode set leaves the index at 0

    const int last = unit.registers - 1;
    vga->Out(unit.index_port, static_cast<std::uint8_t>(last));
    vga->Out(unit.data_port, 0xA5);
    EXPECT_EQ(unit.reg(*vga, last), 0xA5);
    EXPECT_EQ(vga->In(unit.data_port, false), 0xA5);
    EXPECT_EQ(vga->In(unit.index_port, false), last);

    const std::vector<std::uint8_t> before = Registers(*vga, unit);
    for (int past : {unit.registers, 0xFF}) {
      vga->Out(unit.index_port, static_cast<std::uint8_t>(past));
      vga->Out(unit.data_port, 0x5A);
      EXPECT_EQ(vga->In(unit.data_port, false), 0xFF) << past;
      EXPECT_EQ(vga->In(unit.index_port, false), past);
    }
    EXPECT_EQ(Registers(*vga, unit), before);
  }
}

TEST(VgaPorts, AttributeControllerTakesIndexAndDataInTurn) {
  auto vga = std::make_unique<Vga>();
  dos::SetVideoMode(*vga, dos::VideoMode::kGraphics320x200);
  const auto& attribute = vga->attribute;

  vga->Out(0x3C0, 0x20 | 0x11);  // index: border, picture on
  vga->Out(0x3C0, 7);            // data
  EXPECT_EQ(attribute.Border(), 7);
  EXPECT_EQ(vga->In(0x3C1, false), 7);
  EXPECT_TRUE(attribute.VideoEnabled());

  vga->Out(0x3C0, 0x10);  // index without the palette source bit: no picture
  EXPECT_FALSE(attribute.VideoEnabled());
  // Input status puts the flip-flop back to "index": this byte selects, it does not write 10h.
  const std::uint8_t mode_control = attribute.reg(0x10);
  vga->In(0x3DA, false);
  vga->Out(0x3C0, 0x20 | 0x13);
  EXPECT_EQ(attribute.reg(0x10), mode_control);
  EXPECT_TRUE(attribute.VideoEnabled());
  vga->Out(0x3C0, 2);
  EXPECT_EQ(attribute.reg(0x13), 2);

  // Index 15h..1Fh: no register.
  std::vector<std::uint8_t> before;
  for (int i = 0; i < pc::AttributeController::kRegisters; ++i) before.push_back(attribute.reg(i));
  vga->Out(0x3C0, 0x20 | 0x1F);
  vga->Out(0x3C0, 0x3F);
  EXPECT_EQ(vga->In(0x3C1, false), 0xFF);
  for (int i = 0; i < pc::AttributeController::kRegisters; ++i) EXPECT_EQ(attribute.reg(i), before[i]) << i;

  // A mode set puts the flip-flop back to "index" too.
  vga->Out(0x3C0, 0x20 | 0x11);
  dos::SetVideoMode(*vga, dos::VideoMode::kGraphics320x200);
  const std::uint8_t border = attribute.Border();
  vga->Out(0x3C0, 0x20 | 0x11);
  vga->Out(0x3C0, static_cast<std::uint8_t>(border ^ 1));
  EXPECT_EQ(attribute.Border(), border ^ 1);
}

}  // namespace
