// libFuzzer target for one picture reader, chosen at build time by
// FUZZ_READER (0 ReadPicture, 1 WUX01, 3 WUX03, 4 WUX04). The input is served
// as a DOS file to the reader on an emulated PC; besides the sanitizers, the
// target traps when the reader leaves heap blocks taken, writes video memory
// past the frame, or ends differently from the decoding core on the same bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/mode.h"
#include "graphics/picture.h"
#include "graphics/wux_decode.h"
#include "dos/heap.h"
#include "dos/session.h"
#include "dos/ports.h"
#include "dos/program.h"
#include "dos/video_bios_adapter.h"

namespace {

constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::uint32_t kHeapBytes = 32768;  // small, so big run tables meet "Not enough memory !"

dos::DosSession* g_session = nullptr;
int g_fd = -1;
std::string g_path;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

int Reader(graphics::Palette& palette) {
  try {
#if FUZZ_READER == 0
    graphics::ReadPicture(palette, g_path);
#elif FUZZ_READER == 1
    graphics::ReadWux01(palette, g_path);
#elif FUZZ_READER == 3
    graphics::ReadWux03(palette, g_path);
#else
    graphics::ReadWux04(palette, g_path);
#endif
  } catch (const pc::ProgramExit& e) {
    return e.code;
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The readers' lines would flood the fuzzer's output.
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  auto* show = new pc::ShowState();  // lives for the whole run
  show->machine.config.seeded = true;
  dos::SetVideoMode(show->machine.vga, dos::VideoMode::kText80x25);
  g_session = new dos::DosSession(show, "fuzz", kHeapBytes);
  g_fd = memfd_create("wux", 0);
  g_path = "/proc/self/fd/" + std::to_string(g_fd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1u << 20) return 0;
  Check(ftruncate(g_fd, 0) == 0);
  if (size > 0) Check(pwrite(g_fd, data, size, 0) == static_cast<ssize_t>(size));

  if (dos::CurrentVideoMode() != dos::VideoMode::kGraphics320x200) graphics::OpenGraphics();
  std::uint8_t* video = dos::VideoMemory();
  std::memset(video, kUntouched, 65536);
  graphics::Palette palette{};
  const std::uint32_t heap_before = dos::MaxAvail();
  const int code = Reader(palette);
  Check(dos::MaxAvail() == heap_before);
  const bool graphics_on = dos::CurrentVideoMode() == dos::VideoMode::kGraphics320x200;
  if (graphics_on)
    for (std::uint32_t i = graphics::kFrameBytes; i < 65536; ++i) Check(video[i] == kUntouched);

  // The same bytes through the core from memory must end the same way.
  graphics::WuxVariant variant = graphics::WuxVariant::k04;
#if FUZZ_READER == 0
  if (size < 5) {
    Check(code == 100);
    return 0;
  }
  if (!graphics::WuxVariantOf(data, &variant)) {
    Check(code == 1);
    return 0;
  }
#elif FUZZ_READER == 1
  variant = graphics::WuxVariant::k01;
#elif FUZZ_READER == 3
  variant = graphics::WuxVariant::k03;
#endif
  if (variant == graphics::WuxVariant::k03 && size >= 775 && std::memcmp(data, "WUX03", 5) == 0) {
    const std::uint32_t offset = static_cast<std::uint32_t>(data[5] | data[6] << 8);
    if (offset > 775 && (offset - 775) % 4 == 0 && offset - 775 > heap_before) {
      Check(code == 1 && !graphics_on);  // "Not enough memory !"
      return 0;
    }
  }
  graphics::WuxMemorySource source(data, static_cast<std::uint32_t>(size));
  graphics::Palette core_palette{};
  std::vector<std::uint8_t> pixels(graphics::kFrameBytes, kUntouched);
  const graphics::WuxDecoded d = graphics::DecodeWux(variant, source, core_palette, pixels.data());
  switch (d.status) {
    case graphics::WuxStatus::kOk:
    case graphics::WuxStatus::kEndedEarly:
      Check(code == -1 && graphics_on);
      Check(palette == core_palette);
      Check(std::memcmp(video, pixels.data(), graphics::kFrameBytes) == 0);
      Check(d.pixels == graphics::kFrameBytes || d.status == graphics::WuxStatus::kEndedEarly);
      break;
    case graphics::WuxStatus::kTruncated:
      Check(code == 100);
      break;
    case graphics::WuxStatus::kWrongType:
      Check(code == 1);
      break;
    case graphics::WuxStatus::kNoMemory:
      Check(false);  // the memory source always has room
      break;
  }
  return 0;
}
