// The browser host: the program runs on the page's only thread and gives it
// back through the machine's InlineHost calls. Asyncify lets the blocking
// loops of the programs sleep (real-time pacing) and yield to the page (at
// least every kYieldMs) without a rewrite.
//
//   frame   every packet at once: its sound to Web Audio, its picture to the
//           page (only when it changed; the page paints at its own rate)
//   sleep   while ahead of the wall clock
//   poll    keys from the page, its Page Down, the title line, a yield when
//           one is due; while the page is paused it holds here, so virtual
//           time stands still
#include "hosts/web/web_host.h"

#include <emscripten.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dos/program.h"
#include "dos/video_bios_adapter.h"
#include "hosts/audio/audio_mixer.h"
#include "hosts/frame_link.h"
#include "hosts/launch/options.h"
#include "hosts/launch/program_body.h"
#include "pc/key_queue.h"
#include "pc/machine.h"

// The page's side (hosts/web/page/show.js).
EM_JS(void, web_packet, (const std::int16_t* stereo, int pairs, double number, int hashed, unsigned h1, unsigned h2), {
  Module.kambrelPacket(HEAP16.subarray(stereo >> 1, (stereo >> 1) + 2 * pairs), number, hashed, h1 >>> 0, h2 >>> 0);
});
EM_JS(void, web_picture, (const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette, int border), {
  Module.kambrelPicture(HEAPU8.subarray(pixels, pixels + width * height), width, height,
                        HEAPU8.subarray(palette, palette + 768), border);
});
EM_JS(int, web_take_key, (), { return Module.kambrelTakeKey(); });
EM_JS(void, web_title, (const char* program, const char* scene), {
  Module.kambrelTitle(UTF8ToString(program), UTF8ToString(scene));
});
EM_JS(int, web_take_skips, (), { return Module.kambrelTakeSkips(); });
EM_JS(void, web_notice, (const char* text), { Module.kambrelNotice(UTF8ToString(text)); });
EM_JS(int, web_paused, (), { return Module.kambrelPaused() ? 1 : 0; });
EM_JS(int, web_flags, (), { return Module.kambrelFlags(); });
EM_JS(void, web_ended, (int code), { Module.kambrelEnded(code); });

namespace platform {
namespace {

constexpr int kFlagUnpaced = 1;  // run as fast as it goes (tests)
constexpr int kFlagHash = 2;     // hash every frame for the page (tests)
constexpr double kYieldMs = 12;  // the page gets its thread back at least this often
constexpr unsigned kPausedSliceMs = 20;  // how often a paused run asks the page again

// Every frame's identity as the tests compare it: size, the palette as a PNG
// stores it (0..255) and the pixels, through two 32-bit lanes.
struct FrameHash {
  std::uint32_t a = 0x811C9DC5u, b = 0x9E3779B9u;
  void Add(std::uint8_t v) {
    a = (a ^ v) * 0x01000193u;
    b = (b ^ v) * 0x5BD1E995u;
    b ^= b >> 15;
  }
};

FrameHash HashFrame(const Frame& f) {
  FrameHash h;
  for (int v : {f.width & 0xFF, f.width >> 8, f.height & 0xFF, f.height >> 8}) h.Add(static_cast<std::uint8_t>(v));
  for (std::uint8_t c : f.palette) h.Add(static_cast<std::uint8_t>((c * 255 + 31) / 63));
  const std::size_t n = static_cast<std::size_t>(f.width) * f.height;
  for (std::size_t i = 0; i < n; ++i) h.Add(f.pixels[i]);
  return h;
}

bool SamePicture(const Frame& a, const Frame& b) {
  return a.width == b.width && a.height == b.height && a.border == b.border &&
         std::memcmp(a.palette, b.palette, sizeof a.palette) == 0 &&
         std::memcmp(a.pixels, b.pixels, static_cast<std::size_t>(a.width) * a.height) == 0;
}

struct WebHost {
  MachineState* state = nullptr;
  std::unique_ptr<AudioMixer> mixer;
  std::vector<std::int16_t> stereo;
  std::unique_ptr<Frame> shown = std::make_unique<Frame>();
  bool has_shown = false;
  bool hashing = false;
  double last_yield_ms = 0;
  std::uint32_t title_serial = ~0u;
};
WebHost g_host;
bool g_running = false;

// The link's semaphores are no-ops without threads (emscripten's stubs):
// the slot counters tell what is filled.
void OnFrame() {
  HostLink& link = g_host.state->link;
  while (link.read_slot != link.write_slot) {
    const FramePacket& packet = link.slots[link.read_slot % HostLink::kSlots];
    g_host.stereo.clear();
    const int pairs = g_host.mixer->TakeFrame(packet, &g_host.stereo);
    const FrameHash hash = g_host.hashing ? HashFrame(packet.frame) : FrameHash{};
    web_packet(g_host.stereo.data(), pairs, static_cast<double>(packet.number), g_host.hashing, hash.a, hash.b);
    if (!g_host.has_shown || !SamePicture(packet.frame, *g_host.shown)) {
      Frame& s = *g_host.shown;
      s.width = packet.frame.width;
      s.height = packet.frame.height;
      s.border = packet.frame.border;
      std::memcpy(s.palette, packet.frame.palette, sizeof s.palette);
      std::memcpy(s.pixels, packet.frame.pixels, static_cast<std::size_t>(s.width) * s.height);
      g_host.has_shown = true;
      web_picture(s.pixels, s.width, s.height, s.palette, s.border);
    }
    ReleaseFrame(link);
  }
}

void Sleep(std::int64_t ns) {
  emscripten_sleep(static_cast<unsigned>(ns / 1000000));
  g_host.last_yield_ms = emscripten_get_now();
}

// Paused, the program waits at a poll, between two of its steps: nothing of
// its own is cut short, and its pacing starts afresh from the resume.
void HoldWhilePaused() {
  if (!web_paused()) return;
  while (web_paused()) emscripten_sleep(kPausedSliceMs);
  g_host.state->clock.off_wall_clock = true;
  g_host.last_yield_ms = emscripten_get_now();
}

void Poll() {
  HoldWhilePaused();
  KeyQueue queue(g_host.state->keyboard);
  for (int code; (code = web_take_key()) >= 0;) queue.Push(static_cast<std::uint8_t>(code));
  // Page Down: one Esc for the running scene, as the window's (never a second).
  for (int n = web_take_skips(); n > 0; --n)
    if (queue.PushSceneSkip(27)) web_notice("next scene");
  const HostLink& link = g_host.state->link;
  const std::uint32_t serial = link.title_serial.load(std::memory_order_acquire);
  if (serial != g_host.title_serial) {
    g_host.title_serial = serial;
    char program[sizeof link.program + 1] = {}, scene[sizeof link.scene + 1] = {};
    std::memcpy(program, link.program, sizeof link.program);
    std::memcpy(scene, link.scene, sizeof link.scene);
    web_title(program, scene);
  }
  const double now = emscripten_get_now();
  if (now - g_host.last_yield_ms >= kYieldMs) {
    emscripten_sleep(0);
    g_host.last_yield_ms = emscripten_get_now();
  }
}

const InlineHost kInlineHost{OnFrame, Sleep, Poll};

// A child runs through its own entry, as its executable's main would.
std::function<int()> FindProgram(const std::string& name) {
  for (int i = 0; i < kWebProgramCount; ++i) {
    if (name != kWebPrograms[i].name) continue;
    const auto entry = kWebPrograms[i].entry;
    return [entry, name] {
      std::string arg0 = name;
      char* argv[] = {arg0.data(), nullptr};
      return entry(1, argv);
    };
  }
  return {};
}

template <std::size_t N>
bool CopyString(char (&into)[N], const std::string& from, const char* option) {
  if (from.size() >= N) {
    std::fprintf(stderr, "%s: value too long (at most %zu characters)\n", option, N - 1);
    return false;
  }
  std::memcpy(into, from.c_str(), from.size() + 1);
  return true;
}

}  // namespace

int WebProgramMain(int argc, char** argv, const ProgramInfo& info, int (*body)()) {
  if (g_running) return RunProgramBody(*g_host.state, info, body);

  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "%s: %s\n", info.name, error.c_str());
    return 2;
  }
  if (options.headless || !options.frames_dir.empty() || !options.record_path.empty()) {
    std::fprintf(stderr, "%s: --headless, --frames and --record need the native build\n", info.name);
    return 2;
  }
  // Lives as long as the page: a child may still look at it while the top program unwinds.
  static MachineState* const state = new MachineState();
  MachineConfig& config = state->config;
  ConfigureMachine(options, &config);
  const std::string dir = options.dir.empty() ? "/show" : options.dir;
  if (!CopyString(config.dir, dir, "--dir") || !CopyString(config.trace_path, options.trace_path, "--trace") ||
      !CopyString(config.keys, options.keys, "--keys"))
    return 2;
  if (!options.trace_path.empty()) close(open(options.trace_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot enter the show's directory %s\n", info.name, dir.c_str());
    return 2;
  }
  const int flags = web_flags();
  config.realtime = !(flags & kFlagUnpaced);
  g_host.hashing = flags & kFlagHash;
  g_host.state = state;
  g_host.mixer = std::make_unique<AudioMixer>();
  PowerOn(*state, info);
  state->link.wants_frames = true;
  g_host.last_yield_ms = emscripten_get_now();

  SetInlineHost(&kInlineHost);
  RunChildrenInProcess(FindProgram);
  g_running = true;
  const int code = RunProgramBody(*state, info, body);
  g_running = false;
  g_host.stereo.clear();
  const int pairs = g_host.mixer->Finish(&g_host.stereo);
  web_packet(g_host.stereo.data(), pairs, -1, 0, 0, 0);
  SetInlineHost(nullptr);
  RunChildrenInProcess(nullptr);
  return code;
}

}  // namespace platform

// Emscripten's C library declares prctl but has none; like its fork, it
// fails here. Children never get that far: they run in-process.
extern "C" int prctl(int, ...) {
  errno = ENOSYS;
  return -1;
}

// The page runs `PROGRAM [options]`.
int main(int argc, char** argv) {
  int code = 2;
  if (argc < 2) {
    std::fprintf(stderr, "usage: PROGRAM [options]\n");
  } else {
    bool found = false;
    for (int i = 0; i < platform::kWebProgramCount && !found; ++i) {
      if (std::strcmp(argv[1], platform::kWebPrograms[i].name) != 0) continue;
      found = true;
      code = platform::kWebPrograms[i].entry(argc - 1, argv + 1);
    }
    if (!found) std::fprintf(stderr, "%s: no such program\n", argv[1]);
  }
  web_ended(code);
  return code;
}
