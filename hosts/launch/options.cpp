#include "hosts/launch/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/key_script.h"

namespace platform {
namespace {

enum OptionId {
  kHeadless = 1000, kFrames, kTrace, kKeys, kAutoplay, kSeed, kSpeed, kMemory, kDir,
  kHelp, kVersion, kMachineFd, kCommandTail, kRecord, kRecordSize, kFullscreen, kScale, kOverwrite,
  kScreenshotDir, kXray, kScene, kListScenes, kRecordRate, kRecordStall,
};

const option kLongOptions[] = {
    {"headless", no_argument, nullptr, kHeadless},
    {"frames", required_argument, nullptr, kFrames},
    {"overwrite", no_argument, nullptr, kOverwrite},
    {"record", required_argument, nullptr, kRecord},
    {"record-size", required_argument, nullptr, kRecordSize},
    {"xray", no_argument, nullptr, kXray},
    {"record-rate", required_argument, nullptr, kRecordRate},
    {"record-stall", required_argument, nullptr, kRecordStall},
    {"scene", required_argument, nullptr, kScene},
    {"list-scenes", no_argument, nullptr, kListScenes},
    {"fullscreen", no_argument, nullptr, kFullscreen},
    {"scale", required_argument, nullptr, kScale},
    {"screenshot-dir", required_argument, nullptr, kScreenshotDir},
    {"trace", required_argument, nullptr, kTrace},
    {"keys", required_argument, nullptr, kKeys},
    {"autoplay", required_argument, nullptr, kAutoplay},
    {"seed", required_argument, nullptr, kSeed},
    {"speed", required_argument, nullptr, kSpeed},
    {"memory", required_argument, nullptr, kMemory},
    {"dir", required_argument, nullptr, kDir},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {"machine-fd", required_argument, nullptr, kMachineFd},
    {"command-tail", required_argument, nullptr, kCommandTail},
    {nullptr, 0, nullptr, 0},
};

constexpr double kMinAutoplayS = 0.1;

// A path option: an empty one is refused, not taken as "none".
bool TakePath(const char* arg, const char* refusal, std::string* into, std::string* error) {
  if (!*arg) {
    *error = refusal;
    return false;
  }
  *into = arg;
  return true;
}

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
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  std::uint64_t w = 0, h = 0;
  if (!ParseUnsigned(text.substr(0, x).c_str(), 7680, &w) || !ParseUnsigned(text.substr(x + 1).c_str(), 5760, &h))
    return false;
  if (w < 320 || w % 8 != 0 || w * 3 != h * 4) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* out, std::string* error) {
  *out = Options{};
  optind = 1;
  opterr = 0;
  for (;;) {
    const int id = getopt_long(argc, argv, ":", kLongOptions, nullptr);
    if (id == -1) break;
    const char* arg = optarg;
    std::uint64_t n = 0;
    switch (id) {
      case kHeadless: out->headless = true; break;
      case kFrames:
        if (!TakePath(arg, "--frames: expected a folder", &out->frames_dir, error)) return false;
        break;
      case kXray: out->xray = true; break;
      case kOverwrite: out->overwrite = true; break;
      case kRecord:
        if (!TakePath(arg, "--record: expected a file name", &out->record_path, error)) return false;
        break;
      case kRecordSize:
        if (!ParseRecordSize(arg, &out->record_width, &out->record_height)) {
          *error = "--record-size: expected a 4:3 size WxH with the width a multiple of 8 from 320 to 7680, "
                   "such as 1600x1200, got \"" + std::string(arg) + "\"";
          return false;
        }
        break;
      case kRecordRate:
        if (!ParseUnsigned(arg, 70, &n) || n < 1) {
          *error = "--record-rate: expected whole frames a second from 1 to 70, got \"" + std::string(arg) + "\"";
          return false;
        }
        out->record_rate = static_cast<int>(n);
        break;
      case kRecordStall:
        if (!ParseUnsigned(arg, 3600, &n) || n < 1) {
          *error = "--record-stall: expected whole seconds from 1 to 3600, got \"" + std::string(arg) + "\"";
          return false;
        }
        out->record_stall_s = static_cast<int>(n);
        break;
      case kScene:
        if (!*arg || std::strlen(arg) >= 64) {
          *error = "--scene: expected a scene name (see --list-scenes)";
          return false;
        }
        out->scene = arg;
        break;
      case kListScenes: out->list_scenes = true; break;
      case kFullscreen: out->fullscreen = true; break;
      case kScale:
        if (!ParseUnsigned(arg, 16, &n) || n < 1) {
          *error = "--scale: expected a whole number from 1 to 16, got \"" + std::string(arg) + "\"";
          return false;
        }
        out->scale = static_cast<int>(n);
        break;
      case kScreenshotDir:
        if (!TakePath(arg, "--screenshot-dir: expected a folder", &out->screenshot_dir, error)) return false;
        break;
      case kTrace:
        if (!TakePath(arg, "--trace: expected a file name", &out->trace_path, error)) return false;
        break;
      case kKeys: {
        std::vector<ScriptedKey> keys;
        if (!ParseKeyScript(arg, &keys, error)) {
          *error = "--keys: " + *error;
          return false;
        }
        out->keys = arg;
        break;
      }
      case kAutoplay: {
        char* end = nullptr;
        const double s = std::strtod(arg, &end);
        // A shorter wait presses Esc at nearly every poll: a scene that empties
        // the keyboard before it goes on would never get past that loop.
        if (end == arg || *end || !std::isfinite(s) || s < kMinAutoplayS || s > 1e6) {
          *error = "--autoplay: expected a number of seconds from 0.1 to 1000000, got \"" + std::string(arg) + "\"";
          return false;
        }
        out->autoplay_s = s;
        break;
      }
      case kSeed:
        if (!ParseUnsigned(arg, UINT64_MAX, &n)) {
          *error = "--seed: expected a whole number, got \"" + std::string(arg) + "\"";
          return false;
        }
        out->seed = n;
        break;
      case kSpeed: {
        const std::string s = arg;
        if (s == "486") out->speed = Speed::k486;
        else if (s == "pentium") out->speed = Speed::kPentium;
        else if (s == "max") out->speed = Speed::kMax;
        else {
          *error = "--speed: expected 486, pentium or max, got \"" + s + "\"";
          return false;
        }
        break;
      }
      case kMemory:
        if (!ParseUnsigned(arg, 640, &n) || n < 64) {
          *error = "--memory: expected kilobytes from 64 to 640, got \"" + std::string(arg) + "\"";
          return false;
        }
        out->memory_kb = static_cast<std::uint32_t>(n);
        break;
      case kDir:
        if (!TakePath(arg, "--dir: expected a folder", &out->dir, error)) return false;
        break;
      case kHelp: out->help = true; break;
      case kVersion: out->version = true; break;
      case kMachineFd:
        if (!ParseUnsigned(arg, 65535, &n)) {
          *error = "--machine-fd: expected a descriptor number";
          return false;
        }
        out->machine_fd = static_cast<int>(n);
        break;
      case kCommandTail: out->command_tail = arg; break;
      case ':':
        *error = std::string("option ") + argv[optind - 1] + " needs a value";
        return false;
      default:
        *error = std::string("unknown option ") + argv[optind - 1];
        return false;
    }
  }
  if (optind < argc) {
    *error = std::string("unexpected argument \"") + argv[optind] + "\"";
    return false;
  }
  if (!out->record_path.empty() && !out->frames_dir.empty()) {
    *error = "--record and --frames cannot be used together";
    return false;
  }
  if (out->record_rate && out->record_path.empty() && (out->headless || !out->frames_dir.empty())) {
    *error = "--record-rate needs a recording (--record FILE)";
    return false;
  }
  return true;
}

void ConfigureMachine(const Options& options, MachineConfig* config) {
  config->speed = options.speed;
  config->seeded = options.seed.has_value();
  config->seed = options.seed.value_or(0);
  config->memory_kb = options.memory_kb;
  config->autoplay_ns = static_cast<std::int64_t>(options.autoplay_s * 1e9);  // virtual ns
}

std::string UsageText(const std::string& program) {
  return "usage: " + program + " [options]\n"
         "  --headless           no window, full speed\n"
         "  --record FILE        write the show with its sound to FILE (H.264 and AAC in MP4),\n"
         "                       with a chapter per scene when the show runs to its end\n"
         "  --record-size WxH    size of the recording, 4:3 (default 1600x1200)\n"
         "  --record-rate N      frames a second of the recording, 1..70, each showing the frame on\n"
         "                       screen at its instant (default: every frame at 70.086)\n"
         "  --record-stall S     the encoder taking nothing for S seconds has failed (default 10)\n"
         "  --frames DIR         write every frame as DIR/NNNNNN.png (8-bit indexed), NNNNNN the\n"
         "                       frame's number since power-on\n"
         "  --overwrite          replace the frames an earlier run left in the --frames DIR\n"
         "  --xray               how each frame is made (registers, palette, video memory) beside\n"
         "                       it: the window opens with it (F2 toggles), a recording becomes\n"
         "                       16:9, --frames adds DIR/NNNNNN-xray.png\n"
         "  --trace FILE         one JSON line per event (program start and exit, scenes, keys)\n"
         "  --keys \"T:KEY ...\"   press keys at virtual seconds, e.g. \"12.5:esc 30:space\"\n"
         "  --autoplay S         press Esc in every scene that reads the keyboard once it has run\n"
         "                       S seconds (and S seconds after each such press; S at least 0.1);\n"
         "                       a scene that only checks for a key ends early too\n"
         "  --scene NAME         start at scene NAME: the show runs unseen and unpaced up to it\n"
         "                       (same seed, keys and autoplay), then is shown, recorded or written\n"
         "  --list-scenes        print the running order with each scene's start time in a\n"
         "                       headless run (--seed and --autoplay as given, else 1 and 5)\n"
         "  --seed N             seed every random generator of the show\n"
         "  --speed 486|pentium|max   machine profile (default 486)\n"
         "  --memory KB          conventional memory for the DOS heap (64..640)\n"
         "  --dir DIR            the show's directory (default: where the program lies)\n"
         "  --fullscreen         start the window full screen (Alt+Enter or F11 toggles)\n"
         "  --scale N            window size in steps of 320x240 (default: fit the desktop)\n"
         "  --screenshot-dir DIR where F12 saves (default: your pictures folder, under kambrel/)\n"
         "  --help, --version\n"
         "Without a display and without --headless, --record or --frames, the show is recorded\n"
         "to " + program + ".mp4 (or " + program + "-2.mp4, ...) with --autoplay 10 unless given.\n";
}

}  // namespace platform
