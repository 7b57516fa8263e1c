// The --keys script: keys pushed into the keyboard buffer at virtual times.
// The options parser checks a script (ParseKeyScript); the machine asks for
// the next entry's time and delivers it as one of its events. Times are
// virtual ns since power-on; the position in the script is kept in the
// shared machine so a child goes on where its parent stopped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/key_queue.h"
#include "pc/machine_state.h"

namespace pc {

struct ScriptedKey {
  std::int64_t time_ns;
  std::vector<std::uint8_t> codes;  // DOS codes, pushed together
};

// Parses "12.5:esc 30:space"; false on a malformed entry, with `error` saying which.
bool ParseKeyScript(const std::string& script, std::vector<ScriptedKey>* out, std::string* error);

class KeyScript {
 public:
  // A script that does not parse is no script (the options parser rejects it first).
  KeyScript(const std::string& script, KeyboardState& keyboard);

  std::int64_t NextTime() const;  // virtual ns of the next entry; INT64_MAX when none is left
  void DeliverNext();             // pushes the next entry's codes and moves on

 private:
  std::vector<ScriptedKey> keys_;
  KeyboardState& keyboard_;
};

}  // namespace pc
