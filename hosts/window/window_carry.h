// What the window hands on to a restart of the show (Page Up, a backward jump
// in the scene menu): the restart runs the command line again in the same
// process (hosts/launch/program_main.cpp), carrying this in the environment
// (kWindowHandoverVariable, host.h), and the new window opens as the old one
// was left.
#pragma once

#include <optional>
#include <string>

namespace hosts {

struct WindowCarry {
  bool fullscreen = false;
  int x = 0, y = 0, w = 0, h = 0;  // the window's box outside full screen
  bool xray = false;
  bool paused = false;
  bool muted = false;
  int volume = 100;  // percent
};

std::string EncodeCarry(const WindowCarry& carry);
// nullopt for anything EncodeCarry did not write (the variable comes from outside).
std::optional<WindowCarry> DecodeCarry(const std::string& text);

}  // namespace hosts
