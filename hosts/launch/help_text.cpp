/*
 * Builds the --help text: the usage text, then the window's key list in aligned columns.
 */
#include "hosts/launch/help_text.h"

#include "hosts/launch/options.h"
#include "hosts/window/host_keys.h"

namespace hosts {

std::string HelpText(const std::string& program) {
  constexpr std::size_t kWordsColumn = 21;  // as the options' words
  std::string text = UsageText(program) + "Keys in the window:\n";
  for (const KeyListLine& line : KeyListLines()) {
    std::string keys = line.keys;
    // Keys are padded to column 21; a longer key gets two spaces instead.
    keys.resize(keys.size() < kWordsColumn ? kWordsColumn : keys.size() + 2, ' ');
    text += "  " + keys + line.words + "\n";
  }
  return text;
}

}  // namespace hosts
