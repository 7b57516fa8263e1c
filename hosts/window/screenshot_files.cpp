/*
 * Works out where screenshots go and what their files are called. DefaultScreenshotDir tries
 * XDG_PICTURES_DIR from the environment, then the XDG_PICTURES_DIR line of user-dirs.dirs, then
 * HOME/Pictures, and puts kambrel under whichever it finds. ScreenshotStem joins the cleaned
 * program and scene names with '-'.
 */
#include "hosts/window/screenshot_files.h"

#include <cctype>
#include <filesystem>
#include <fstream>

namespace hosts {
namespace {

std::string Env(const std::function<const char*(const char*)>& env, const char* name) {
  const char* value = env(name);
  // An unset variable and an empty one both come back as "", so callers test only empty().
  return value ? value : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" or ="/absolute/path", as xdg-user-dirs writes it.
std::string PicturesFromUserDirs(const std::filesystem::path& file, const std::string& home) {
  std::ifstream in(file);
  const std::string key = "XDG_PICTURES_DIR=";
  for (std::string line; std::getline(in, line);) {
    // rfind at 0 tests the key as a prefix; the first line whose value ends up absolute is
    // returned and later lines are not read.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // Only a leading $HOME is replaced: "$HOME/Pictures" with home "/home/a" gives
    // "/home/a/Pictures"; a relative result is skipped.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return "";
}

// Anything else becomes one '_' ("TitleCard CARD1.WUX" -> "TitleCard_CARD1_WUX").
std::string Clean(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
      out += c;
    else if (!out.empty() && out.back() != '_')
      out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

}  // namespace

std::string DefaultScreenshotDir(const std::function<const char*(const char*)>& env) {
  namespace fs = std::filesystem;
  const std::string home = Env(env, "HOME");
  std::string pictures = Env(env, "XDG_PICTURES_DIR");
  if (pictures.empty()) {
    std::string config = Env(env, "XDG_CONFIG_HOME");
    if (config.empty() && !home.empty()) config = home + "/.config";
    if (!config.empty()) pictures = PicturesFromUserDirs(fs::path(config) / "user-dirs.dirs", home);
  }
  if (pictures.empty()) {
    if (home.empty()) return "";
    pictures = home + "/Pictures";
  }
  return (fs::path(pictures) / "kambrel").string();
}

std::string ScreenshotStem(const std::string& program, const std::string& scene) {
  std::string stem = Clean(program);
  // A program name that is empty, or has no letter, digit, '-' or '_', still gives a usable stem.
  if (stem.empty()) stem = "screenshot";
  const std::string s = Clean(scene);
  if (!s.empty()) stem += "-" + s;
  return stem;
}

}  // namespace hosts
