// The scene menu (F3): the show's running order with each scene's start in
// virtual seconds, one of them chosen; the window jumps to the chosen one.
// The order comes from the program's own --list-scenes table
// (scene_list_fetch.h), read once. No SDL and no machine here: the window
// host hands keys in and draws Lines() with the overlay.
#pragma once

#include <string>
#include <vector>

#include "hosts/window/window_overlay.h"

namespace hosts {

struct MenuScene {
  double start_s = 0;  // virtual, in the list's run
  std::string program, name;
};

// The rows of a --list-scenes table (hosts/launch/scene_list.h); lines that
// are not rows (the headings) are left out.
std::vector<MenuScene> ParseSceneTable(const std::string& text);

enum class MenuKey { kUp, kDown, kPageUp, kPageDown, kHome, kEnd, kEnter, kClose };

class SceneMenu {
 public:
  static constexpr int kRows = 16;  // scene rows on screen at once
  static constexpr int kPage = 8;   // rows PgUp and PgDn move

  // Opened on the scene running now (`scene`, at `virtual_s`): its row is
  // marked and chosen, once the list is there.
  void Open(const std::string& scene, double virtual_s);
  void Close() { open_ = false; }
  bool open() const { return open_; }

  // The list arrived (`failure`: why there is none).
  void SetScenes(std::vector<MenuScene> scenes);
  void SetFailure(const std::string& failure) { failure_ = failure; }
  bool has_scenes() const { return !scenes_.empty(); }

  void Move(MenuKey key);
  // The scene Enter goes to; "" while there is none to choose.
  std::string Chosen() const;

  // What the overlay's panel shows: a heading, then the rows around the
  // chosen one (the chosen row highlighted, the current one marked).
  std::vector<OverlayLine> Lines() const;

 private:
  void Settle();

  std::vector<MenuScene> scenes_;
  std::string failure_;
  bool open_ = false;
  std::string scene_;     // running at Open
  double virtual_s_ = 0;  // then
  int current_ = -1;      // its row
  int chosen_ = -1;
  int top_ = 0;           // first row shown
  bool settled_ = false;  // the rows have been placed for this opening
};

}  // namespace hosts
