// The window's hand-over to a restarted show: what one window writes the next
// reads back, and anything else in the variable (it comes from outside) is
// not taken.
#include "hosts/window/window_carry.h"

#include <gtest/gtest.h>

namespace hosts {
namespace {

TEST(WindowCarry, WhatOneWindowWritesTheNextReadsBack) {
  WindowCarry c;
  c.fullscreen = true;
  c.x = -40;
  c.y = 1200;
  c.w = 1738;
  c.h = 1000;
  c.xray = true;
  c.paused = true;
  c.muted = true;
  c.volume = 0;
  const std::optional<WindowCarry> back = DecodeCarry(EncodeCarry(c));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(EncodeCarry(*back), EncodeCarry(c));
  EXPECT_TRUE(back->fullscreen && back->xray && back->paused && back->muted);
  EXPECT_EQ(back->x, -40);
  EXPECT_EQ(back->h, 1000);
}

TEST(WindowCarry, AnythingElseIsNotTaken) {
  const std::string good = EncodeCarry(WindowCarry{false, 10, 20, 656, 496, true, false, true, 80});
  ASSERT_TRUE(DecodeCarry(good).has_value()) << good;
  for (const char* bad : {"", "window1", "window2 full=0 box=10,20,656,496 xray=1 paused=0 muted=1 volume=80",
                          "window1 full=2 box=10,20,656,496 xray=1 paused=0 muted=1 volume=80",
                          "window1 full=0 box=10,20,0,496 xray=1 paused=0 muted=1 volume=80",
                          "window1 full=0 box=10,20,99999,496 xray=1 paused=0 muted=1 volume=80",
                          "window1 full=0 box=10,20,656,496 xray=1 paused=0 muted=1 volume=101",
                          "window1 full=0 box=10,20,656,496 xray=1 paused=0 muted=1 volume=-1",
                          "window1 full=0 box=10,20,656,496 xray=1 paused=0 muted=1 volume=80 more"})
    EXPECT_FALSE(DecodeCarry(bad).has_value()) << bad;
}

}  // namespace
}  // namespace hosts
