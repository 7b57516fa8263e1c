/*
 * Parses the --list-scenes table into rows and keeps the menu's place in them: which row is
 * current, which is chosen and which is shown first. Open and SetScenes may come in either order;
 * each clears settled_ and calls Settle, which places the rows once a nonempty list is there. Move
 * then shifts the choice within the list, and Lines renders kRows rows from top_.
 */
#include "hosts/window/scene_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace hosts {

std::vector<MenuScene> ParseSceneTable(const std::string& text) {
  std::vector<MenuScene> scenes;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // "%9.3f  %-8s  %s": the start, the program, then the name to the line's end.
    const char* p = line.c_str();
    char* end = nullptr;
    const double start = std::strtod(p, &end);
    // A row's start must be a number followed by a space or tab; headings fail here and are
    // skipped.
    if (end == p || (*end != ' ' && *end != '\t')) continue;
    std::istringstream rest(end);
    MenuScene s;
    s.start_s = start;
    if (!(rest >> s.program)) continue;
    std::getline(rest >> std::ws, s.name);
    while (!s.name.empty() && (s.name.back() == ' ' || s.name.back() == '\r')) s.name.pop_back();
    if (s.name.empty()) continue;
    scenes.push_back(std::move(s));
  }
  return scenes;
}

void SceneMenu::Open(const std::string& scene, double virtual_s) {
  open_ = true;
  scene_ = scene;
  virtual_s_ = virtual_s;
  settled_ = false;
  Settle();
}

void SceneMenu::SetScenes(std::vector<MenuScene> scenes) {
  scenes_ = std::move(scenes);
  if (scenes_.empty() && failure_.empty()) failure_ = "the run listed no scenes";
  settled_ = false;
  Settle();
}

// The current row: the latest of the scene's rows begun by now in the list's
// run (a scene may come more than once), else its first.
void SceneMenu::Settle() {
  if (settled_ || scenes_.empty()) return;
  settled_ = true;
  current_ = -1;
  const int n = static_cast<int>(scenes_.size());
  for (int i = 0; i < n; ++i) {
    if (scenes_[i].name != scene_) continue;
    // Within half a second of the opening time counts as begun: with rows at 10.0 and 60.0 and
    // virtual_s_ 40, current_ is the first; at 59.6 it is the second. If none has begun, the first
    // match stays.
    if (current_ < 0 || scenes_[i].start_s <= virtual_s_ + 0.5) current_ = i;
  }
  chosen_ = std::max(current_, 0);
  // Centres the chosen row where the list allows: n 40 and chosen_ 30 give top_ 22; n 10 gives
  // top_ 0.
  top_ = std::clamp(chosen_ - kRows / 2, 0, std::max(0, n - kRows));
}

void SceneMenu::Move(MenuKey key) {
  const int n = static_cast<int>(scenes_.size());
  if (n == 0) return;
  switch (key) {
    case MenuKey::kUp: --chosen_; break;
    case MenuKey::kDown: ++chosen_; break;
    case MenuKey::kPageUp: chosen_ -= kPage; break;
    case MenuKey::kPageDown: chosen_ += kPage; break;
    case MenuKey::kHome: chosen_ = 0; break;
    case MenuKey::kEnd: chosen_ = n - 1; break;
    case MenuKey::kEnter:
    case MenuKey::kClose: break;  // the window's (WindowActions::Menu)
  }
  chosen_ = std::clamp(chosen_, 0, n - 1);
  if (chosen_ < top_) top_ = chosen_;
  // top_ moves only as far as needed to keep chosen_ among the rows shown.
  if (chosen_ >= top_ + kRows) top_ = chosen_ - kRows + 1;
}

std::string SceneMenu::Chosen() const {
  return chosen_ >= 0 && chosen_ < static_cast<int>(scenes_.size()) ? scenes_[chosen_].name : "";
}

std::vector<OverlayLine> SceneMenu::Lines() const {
  std::vector<OverlayLine> lines;
  lines.push_back({"F3", "scenes   Up, Down, Enter: go   Esc: close"});
  if (scenes_.empty()) {
    lines.push_back({"", ""});
    lines.push_back({"", failure_.empty() ? "finding the scenes ..." : "no scene list: " + failure_});
    return lines;
  }
  const int n = static_cast<int>(scenes_.size());
  const int last = std::min(n, top_ + kRows);
  char row[160];
  lines.push_back({"start", top_ > 0 ? "... " + std::to_string(top_) + " more" : ""});
  for (int i = top_; i < last; ++i) {
    const MenuScene& s = scenes_[i];
    std::snprintf(row, sizeof row, "%-8s  %s%s", s.program.c_str(), s.name.c_str(), i == current_ ? "   < now" : "");
    char start[32];
    std::snprintf(start, sizeof start, "%5.1f", s.start_s);
    lines.push_back({start, row, i == chosen_});
  }
  lines.push_back({"", last < n ? "... " + std::to_string(n - last) + " more" : ""});
  return lines;
}

}  // namespace hosts
