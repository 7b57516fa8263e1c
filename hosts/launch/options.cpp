/*
 * Reads the command line with getopt_long against one table of option specs, each holding a
 * pointer to its Options field, a reader for its value, a range, the wording of a refusal and its
 * --help words. ParseOptions resets the Options, builds getopt's table once with ids offset by
 * kFirstId, and gives each value to ReadOption, which calls the spec's reader and words any
 * refusal. After the scan it refuses leftover arguments, --record with --frames, and an option
 * given without the one it needs. UsageText builds --help from the same table, and
 * ConfigureMachine copies the chosen values into a MachineConfig.
 */
#include "hosts/launch/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/key_script.h"

namespace hosts {
namespace {

// Bounds for --autoplay, repeated in words in that option's `expected` text.
constexpr double kMinAutoplayS = 0.1;
constexpr double kMaxAutoplayS = 1e6;
// ReadScene refuses a name longer than this.
constexpr std::size_t kSceneNameMax = 63;  // MachineConfig::start_scene's room

// A sign is refused before strtoull, which would otherwise take "-1" and wrap it to the largest
// value. errno catches values too large for strtoull, and *end catches trailing text such as
// "12abc". With max 70, "70" passes and "71" is refused.
bool ParseUnsigned(const char* text, std::uint64_t max, std::uint64_t* out) {
  if (!*text || *text == '-' || *text == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end || v > max) return false;
  *out = v;
  return true;
}

// "WxH" of a 4:3 picture that 4:2:0 video can carry: width a multiple of 8.
bool ParseRecordSize(const std::string& text, int* width, int* height) {
  // Split at the first 'x'. For "1600x1200": 1600 is a multiple of 8 and 1600*3 = 4800 = 1200*4,
  // so it passes. "800x601" fails the 4:3 test.
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  std::uint64_t w = 0, h = 0;
  // The height's bound of 5760 is 7680*3/4, the height of the widest picture allowed.
  if (!ParseUnsigned(text.substr(0, x).c_str(), 7680, &w) || !ParseUnsigned(text.substr(x + 1).c_str(), 5760, &h))
    return false;
  if (w < 320 || w % 8 != 0 || w * 3 != h * 4) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// Each reader expects spec.field to hold the member-pointer type it asks for; std::get throws
// bad_variant_access on any other. A switch ignores its argument, which ReadOption passes as "".
bool ReadSwitch(const OptionSpec& spec, const char*, Options* out, std::string*) {
  out->*std::get<bool Options::*>(spec.field) = true;
  return true;
}

// A path: an empty one is refused, not taken as "none".
bool ReadPath(const OptionSpec& spec, const char* arg, Options* out, std::string*) {
  if (!*arg) return false;
  out->*std::get<std::string Options::*>(spec.field) = arg;
  return true;
}

// Takes any text, the empty one included.
bool ReadText(const OptionSpec& spec, const char* arg, Options* out, std::string*) {
  out->*std::get<std::string Options::*>(spec.field) = arg;
  return true;
}

// The range comes from the spec: --memory 32 is refused because its min is 64. The value goes to
// whichever of the three field types spec.field holds. The table's maxima for int fields (70,
// 3600, 16, 65535) keep the cast within int.
bool ReadWhole(const OptionSpec& spec, const char* arg, Options* out, std::string*) {
  std::uint64_t n = 0;
  if (!ParseUnsigned(arg, spec.max, &n) || n < spec.min) return false;
  if (auto* f = std::get_if<int Options::*>(&spec.field)) out->**f = static_cast<int>(n);
  if (auto* f = std::get_if<std::uint32_t Options::*>(&spec.field)) out->**f = static_cast<std::uint32_t>(n);
  if (auto* f = std::get_if<std::optional<std::uint64_t> Options::*>(&spec.field)) out->**f = n;
  return true;
}

// ParseRecordSize writes both fields only after every check passes, so a refused size leaves the
// defaults in place.
bool ReadRecordSize(const OptionSpec&, const char* arg, Options* out, std::string*) {
  return ParseRecordSize(arg, &out->record_width, &out->record_height);
}

// The length is checked first. ReadPath then refuses an empty name.
bool ReadScene(const OptionSpec& spec, const char* arg, Options* out, std::string* why) {
  return std::strlen(arg) <= kSceneNameMax && ReadPath(spec, arg, out, why);
}

// The script is parsed only to check it; the parsed keys are dropped and the raw text is stored.
// The parser's `why` passes through, so ReadOption shows its reason instead of `expected`.
bool ReadKeys(const OptionSpec& spec, const char* arg, Options* out, std::string* why) {
  std::vector<pc::ScriptedKey> keys;
  return pc::ParseKeyScript(arg, &keys, why) && ReadText(spec, arg, out, why);
}

// end == arg means no number was read, and *end means trailing text. isfinite refuses the "inf"
// and "nan" that strtod accepts.
bool ReadSeconds(const OptionSpec& spec, const char* arg, Options* out, std::string*) {
  char* end = nullptr;
  const double s = std::strtod(arg, &end);
  // A shorter wait presses Esc at nearly every poll: a scene that empties
  // the keyboard before it goes on would never get past that loop.
  if (end == arg || *end || !std::isfinite(s) || s < kMinAutoplayS || s > kMaxAutoplayS) return false;
  out->*std::get<double Options::*>(spec.field) = s;
  return true;
}

// Names must match exactly, case included.
bool ReadSpeed(const OptionSpec& spec, const char* arg, Options* out, std::string*) {
  static constexpr std::pair<const char*, pc::Speed> kSpeeds[] = {
      {"486", pc::Speed::k486}, {"pentium", pc::Speed::kPentium}, {"max", pc::Speed::kMax}};
  for (const auto& [name, speed] : kSpeeds) {
    if (std::strcmp(arg, name) != 0) continue;
    out->*std::get<pc::Speed Options::*>(spec.field) = speed;
    return true;
  }
  return false;
}

// The max for --seed, so any 64-bit value is taken.
constexpr std::uint64_t kAny = UINT64_MAX;

// --help lists them in this order. A value shown in a refusal is quoted after "got".
const OptionSpec kOptions[] = {
    {"headless", nullptr, &Options::headless, ReadSwitch, 0, 0, nullptr, false, "no window, full speed", nullptr},
    {"record", "FILE", &Options::record_path, ReadPath, 0, 0, "a file name", false,
     "write the show with its sound to FILE (H.264 and AAC in MP4),\n"
     "with a chapter per scene when the show runs to its end", nullptr},
    {"record-size", "WxH", {} /* record_width, record_height */, ReadRecordSize, 0, 0,
     "a 4:3 size WxH with the width a multiple of 8 from 320 to 7680, such as 1600x1200", true,
     "size of the recording, 4:3 (default 1600x1200)", "record"},
    {"record-rate", "N", &Options::record_rate, ReadWhole, 1, 70, "whole frames a second from 1 to 70", true,
     "frames a second of the recording, 1..70, each showing the frame on\n"
     "screen at its instant (default: every frame at 70.086)", "record"},
    {"record-stall", "S", &Options::record_stall_s, ReadWhole, 1, 3600, "whole seconds from 1 to 3600", true,
     "the encoder taking nothing for S seconds has failed (default 10)", "record"},
    {"frames", "DIR", &Options::frames_dir, ReadPath, 0, 0, "a folder", false,
     "write every frame as DIR/NNNNNN.png (8-bit indexed), NNNNNN the\n"
     "frame's number since power-on", nullptr},
    {"overwrite", nullptr, &Options::overwrite, ReadSwitch, 0, 0, nullptr, false,
     "replace the frames an earlier run left in the --frames DIR", "frames"},
    {"xray", nullptr, &Options::xray, ReadSwitch, 0, 0, nullptr, false,
     "how each frame is made (registers, palette, video memory) beside\n"
     "it: the window opens with it (F2 toggles), a recording becomes\n"
     "16:9, --frames adds DIR/NNNNNN-xray.png", nullptr},
    {"trace", "FILE", &Options::trace_path, ReadPath, 0, 0, "a file name", false,
     "one JSON line per event (program start and exit, scenes, keys)", nullptr},
    {"keys", "\"T:KEY ...\"", &Options::keys, ReadKeys, 0, 0, "a key script", false,
     "press keys at virtual seconds, e.g. \"12.5:esc 30:space\"", nullptr},
    {"autoplay", "S", &Options::autoplay_s, ReadSeconds, 0, 0, "a number of seconds from 0.1 to 1000000", true,
     "press Esc in every scene that reads the keyboard once it has run\n"
     "S seconds (and S seconds after each such press; S at least 0.1);\n"
     "a scene that only checks for a key ends early too", nullptr},
    {"scene", "NAME", &Options::scene, ReadScene, 0, 0, "a scene name (see --list-scenes)", false,
     "start at scene NAME: the show runs unseen and unpaced up to it\n"
     "(same seed, keys and autoplay), then is shown, recorded or written", nullptr},
    {"list-scenes", nullptr, &Options::list_scenes, ReadSwitch, 0, 0, nullptr, false,
     "print the running order with each scene's start time in a\n"
     "headless run (--seed and --autoplay as given, else 1 and 5)", nullptr},
    {"seed", "N", &Options::seed, ReadWhole, 0, kAny, "a whole number", true,
     "seed every random generator of the show", nullptr},
    {"speed", "486|pentium|max", &Options::speed, ReadSpeed, 0, 0, "486, pentium or max", true,
     "machine profile (default 486)", nullptr},
    {"memory", "KB", &Options::memory_kb, ReadWhole, 64, 640, "kilobytes from 64 to 640", true,
     "conventional memory for the DOS heap (64..640)", nullptr},
    {"dir", "DIR", &Options::dir, ReadPath, 0, 0, "a folder", false,
     "the show's directory (default: where the program lies)", nullptr},
    {"fullscreen", nullptr, &Options::fullscreen, ReadSwitch, 0, 0, nullptr, false,
     "start the window full screen (Alt+Enter or F11 toggles)", nullptr},
    {"scale", "N", &Options::scale, ReadWhole, 1, 16, "a whole number from 1 to 16", true,
     "window size in steps of 320x240 (default: fit the desktop)", nullptr},
    {"screenshot-dir", "DIR", &Options::screenshot_dir, ReadPath, 0, 0, "a folder", false,
     "where F12 saves (default: your pictures folder, under kambrel/)", nullptr},
    {"help", nullptr, &Options::help, ReadSwitch, 0, 0, nullptr, false, "this text, then the window's keys", nullptr},
    {"version", nullptr, &Options::version, ReadSwitch, 0, 0, nullptr, false, "the program's name and version",
     nullptr},
    // Set by a parent program when it starts a child.
    {"machine-fd", "FD", &Options::machine_fd, ReadWhole, 0, 65535, "a descriptor number", false, nullptr, nullptr},
    {"command-tail", "TEXT", &Options::command_tail, ReadText, 0, 0, nullptr, false, nullptr, nullptr},
};
constexpr int kOptionCount = static_cast<int>(std::size(kOptions));
// Each option's id is kFirstId plus its table index, so ParseOptions finds the spec by subtracting
// kFirstId.
constexpr int kFirstId = 1000;  // getopt's own answers (':', '?') stay below

// A spec with a value name gets required_argument. A null flag makes getopt_long return the id
// itself. The all-zero entry ends the table, as getopt_long requires.
std::vector<option> GetoptTable() {
  std::vector<option> table;
  for (int i = 0; i < kOptionCount; ++i)
    table.push_back({kOptions[i].name, kOptions[i].value ? required_argument : no_argument, nullptr, kFirstId + i});
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// Returns -1 for a name not in the table. CheckNeeds indexes with the result, so every `needs`
// must name an option in the table.
int IndexOf(const char* name) {
  for (int i = 0; i < kOptionCount; ++i)
    if (std::strcmp(kOptions[i].name, name) == 0) return i;
  return -1;
}

// A switch has a null optarg, which reaches the reader as "". A reader's own reason wins;
// otherwise the refusal reads, for example, `--memory: expected kilobytes from 64 to 640, got
// "32"`.
bool ReadOption(const OptionSpec& spec, const char* arg, Options* out, std::string* error) {
  std::string why;
  if (spec.read(spec, arg ? arg : "", out, &why)) return true;
  *error = "--" + std::string(spec.name) + ": ";
  if (!why.empty()) {
    *error += why;
  } else {
    *error += "expected " + std::string(spec.expected);
    if (spec.quotes_value) *error += ", got \"" + std::string(arg) + "\"";
  }
  return false;
}

// Options given without the one they need: the first, in --help's order.
bool CheckNeeds(const std::vector<bool>& given, std::string* error) {
  // The scan follows table order, so the first offender in --help's order is reported. For
  // example, --record-rate 30 alone gives "--record-rate needs --record FILE".
  for (int i = 0; i < kOptionCount; ++i) {
    const OptionSpec& spec = kOptions[i];
    if (!given[i] || !spec.needs) continue;
    const int needed = IndexOf(spec.needs);
    if (given[needed]) continue;
    *error = "--" + std::string(spec.name) + " needs --" + spec.needs;
    if (kOptions[needed].value) *error += " " + std::string(kOptions[needed].value);
    return false;
  }
  return true;
}

}  // namespace

std::span<const OptionSpec> OptionTable() { return kOptions; }

// Resetting `out` drops values from any earlier call. optind = 1 restarts the scan, and opterr = 0
// keeps getopt from printing messages of its own.
bool ParseOptions(int argc, char** argv, Options* out, std::string* error) {
  *out = Options{};
  optind = 1;
  opterr = 0;
  static const std::vector<option> kGetopt = GetoptTable();
  std::vector<bool> given(kOptionCount);
  // The leading ':' in the option string makes a missing value come back as ':' instead of '?'.
  // getopt_long also accepts a unique prefix of a long name, such as --head for --headless.
  for (int id; (id = getopt_long(argc, argv, ":", kGetopt.data(), nullptr)) != -1;) {
    // argv[optind - 1] is the option that lacked its value.
    if (id == ':') {
      *error = std::string("option ") + argv[optind - 1] + " needs a value";
      return false;
    }
    // '?' (an unknown name or a short option) is the only other answer below kFirstId.
    if (id < kFirstId) {
      *error = std::string("unknown option ") + argv[optind - 1];
      return false;
    }
    given[id - kFirstId] = true;
    if (!ReadOption(kOptions[id - kFirstId], optarg, out, error)) return false;
  }
  // getopt_long moves non-option words to the end, so any word left once the scan stops is refused
  // here.
  if (optind < argc) {
    *error = std::string("unexpected argument \"") + argv[optind] + "\"";
    return false;
  }
  // Checked after the scan, so the clash is caught whatever order the two are given in.
  if (!out->record_path.empty() && !out->frames_dir.empty()) {
    *error = "--record and --frames cannot be used together";
    return false;
  }
  return CheckNeeds(given, error);
}

// With no --seed, seeded is false and the seed is 0. Autoplay of 0.1 s becomes 100000000 ns, 0
// stays 0 (off), and the maximum of 1e6 s is 1e15 ns, well within int64.
void ConfigureMachine(const Options& options, pc::MachineConfig* config) {
  config->speed = options.speed;
  config->seeded = options.seed.has_value();
  config->seed = options.seed.value_or(0);
  config->memory_kb = options.memory_kb;
  config->autoplay_ns = static_cast<std::int64_t>(options.autoplay_s * 1e9);  // virtual ns
}

std::string UsageText(const std::string& program) {
  constexpr std::size_t kWordsColumn = 21;  // after the two-space indent
  std::string text = "usage: " + program + " [options]\n";
  for (const OptionSpec& spec : kOptions) {
    // Options with no help text, the ones a parent sets for a child, are left out of --help.
    if (!spec.help) continue;
    std::string label = "--" + std::string(spec.name) + (spec.value ? " " + std::string(spec.value) : "");
    // Labels are padded to 21 columns: "--record-size WxH" (17) gets four spaces. A longer one,
    // such as "--speed 486|pentium|max" (23), gets two spaces, so its words start further right.
    label.resize(label.size() < kWordsColumn ? kWordsColumn : label.size() + 2, ' ');  // a long one: two spaces
    std::string_view words = spec.help;
    // Each line but the last is written here with the label, then the label becomes blanks so
    // later lines line up under the words. The last line, with no '\n' after it, is written after
    // the loop.
    for (std::size_t eol; (eol = words.find('\n')) != std::string_view::npos; words.remove_prefix(eol + 1)) {
      text += "  " + label + std::string(words.substr(0, eol)) + "\n";
      label.assign(kWordsColumn, ' ');
    }
    text += "  " + label + std::string(words) + "\n";
  }
  return text +
         "Without a display and without --headless, --record or --frames, the show is recorded\n"
         "to " + program + ".mp4 (or " + program + "-2.mp4, ...) with --autoplay 10 unless given.\n";
}

}  // namespace hosts
