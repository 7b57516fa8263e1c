#include "assets/end_scroller/closing_text.h"

namespace end_scroller {
namespace {

constexpr bool Fits(std::string_view line) {
  if (line.size() > kLineLength) return false;
  for (char c : line)
    if (c < 32 || c > 96) return false;
  return true;
}

}  // namespace

// Blocks are parted by single empty lines; the end leaves two lines alone
// in the middle of the last screen (eight empty lines, date and name, four
// empty lines).
// The size comes from the lines themselves: a line too many or too few
// clashes with the declaration.
constexpr std::string_view kClosingText[] = {
    "* K A M B R E L *",
    "A NIGHTLOOM DEMO",
    "",
    "FIRST SHOWN AT THE",
    "HARBOUR LIGHTS PARTY",
    "IN THE VELDRA DOCKS",
    "ON 14 APRIL 1995",
    "--------------------",
    "",
    "THE CREW",
    "FLINT     CODE",
    "ORVO      VECTORS",
    "MOSSWAY   GRAPHICS",
    "KETTLE    MUSIC",
    "LINDQ     FONTS",
    "TALLOW    TEA & BUGS",
    "",
    "WARM GREETINGS FLY",
    "TO THESE GROUPS:",
    "ASTERWORKS",
    "PIXEL HARBOUR",
    "GREY OTTER",
    "LANTERNFISH",
    "SOFT ORBIT",
    "KILN AND KOI",
    "",
    "AND A WAVE GOES OUT",
    "TO THESE FRIENDS:",
    "BRAMBLE",
    "QUILL",
    "NOVA-7",
    "DUSKWREN",
    "PEBBLE",
    "ISOBAR",
    "",
    "THANK YOU FOR",
    "WATCHING UNTIL",
    "THE VERY LAST",
    "LINE OF THE SHOW.",
    "",
    "EVERY BOB, EVERY",
    "POLYGON AND EVERY",
    "PIXEL OF THIS WAS",
    "PUSHED BY HAND.",
    "",
    "IF YOU WANT TO SWAP",
    "DISKS OR IDEAS, ASK",
    "FOR US AT THE NEXT",
    "PARTY BY THE SEA.",
    "",
    "KEEP YOUR MACHINES",
    "WARM AND YOUR",
    "PALETTES BRIGHT.",
    "SEE YOU SOON!",
    "",
    "GOOD NIGHT",
    "FROM ALL OF US",
    "AT NIGHTLOOM...",
    "BYE BYE!",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "14.04.1995",
    "N I G H T L O O M",
    "",
    "",
    "",
    "",
};

static_assert([] {
  for (std::string_view line : kClosingText)
    if (!Fits(line)) return false;
  return true;
}());

}  // namespace end_scroller
