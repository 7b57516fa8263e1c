/*
 * Turns a script such as "12.5:esc 30:space" into timed entries and pushes each one's codes into
 * the keyboard buffer once virtual time reaches it. The script position lives in the shared
 * KeyboardState (script_next), so the machine asks NextTime for the next event time and then calls
 * DeliverNext at that time.
 */
#include "pc/key_script.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace pc {

KeyScript::KeyScript(const std::string& script, KeyboardState& keyboard) : keyboard_(keyboard) {
  std::string error;
  // The parse error is dropped: keys_ ends up empty, so NextTime is INT64_MAX from the start.
  if (!ParseKeyScript(script, &keys_, &error)) keys_.clear();
}

std::int64_t KeyScript::NextTime() const {
  const std::uint32_t i = keyboard_.script_next;
  return i < keys_.size() ? keys_[i].time_ns : INT64_MAX;
}

// Call only while NextTime is below INT64_MAX, because script_next indexes keys_ unchecked. An
// entry's codes go in together: "up" pushes 0 then 72, and a full buffer drops the rest.
void KeyScript::DeliverNext() {
  KeyQueue queue(keyboard_);
  for (std::uint8_t code : keys_[keyboard_.script_next].codes) queue.Push(code);
  ++keyboard_.script_next;
}

bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>* out, std::string* error) {
  static const std::map<std::string, std::vector<std::uint8_t>> kNamed = {
      {"esc", {27}},     {"enter", {13}},   {"space", {32}},   {"tab", {9}},      {"backspace", {8}},
      {"up", {0, 72}},   {"down", {0, 80}}, {"left", {0, 75}}, {"right", {0, 77}}, {"f1", {0, 59}},
      {"f2", {0, 60}},   {"f3", {0, 61}},   {"f4", {0, 62}},   {"f5", {0, 63}},   {"f6", {0, 64}},
      {"f7", {0, 65}},   {"f8", {0, 66}},   {"f9", {0, 67}},   {"f10", {0, 68}}};
  out->clear();
  std::size_t pos = 0;
  std::int64_t last = 0;
  while (pos < script.size()) {
    if (std::isspace(static_cast<unsigned char>(script[pos]))) {
      ++pos;
      continue;
    }
    std::size_t end = script.find_first_of(" \t\n", pos);
    if (end == std::string::npos) end = script.size();
    const std::string item = script.substr(pos, end - pos);
    pos = end;
    const std::size_t colon = item.find(':');
    char* num_end = nullptr;
    const double seconds = colon == std::string::npos ? -1 : std::strtod(item.c_str(), &num_end);
    // strtod must stop exactly at the colon. "2.5:esc" passes; "2.5x:esc", negatives, NaN and
    // anything above 1e6 s are refused.
    if (colon == std::string::npos || num_end != item.c_str() + colon || !(seconds >= 0) || seconds > 1e6) {
      *error = "bad key entry \"" + item + "\" (expected SECONDS:KEY)";
      return false;
    }
    std::string key = item.substr(colon + 1);
    // Rounded to the nearest ns: 12.5 gives 12500000000.
    ScriptedKey k{static_cast<std::int64_t>(seconds * 1e9 + 0.5), {}};
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Names match in any case; a single printable character is kept as typed, so "A" pushes 65.
    if (auto it = kNamed.find(lower); it != kNamed.end())
      k.codes = it->second;
    else if (key.size() == 1 && std::isprint(static_cast<unsigned char>(key[0])))
      k.codes = {static_cast<std::uint8_t>(key[0])};
    else {
      *error = "unknown key \"" + key + "\"";
      return false;
    }
    // Equal times are allowed.
    if (k.time_ns < last) {
      *error = "key times must not go backwards (\"" + item + "\")";
      return false;
    }
    last = k.time_ns;
    out->push_back(std::move(k));
  }
  return true;
}

}  // namespace pc
