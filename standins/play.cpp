// PLAY.EXE, the module player. It checks the module as a player loading it
// would (signature, pattern and sample sizes against the file's length),
// hands it to the sound device and returns: the device plays on in the
// background until the player is started again with an empty tail.
#include <algorithm>
#include <cstdint>
#include <string>

#include "dos/console.h"
#include "dos/file.h"
#include "dos/program.h"
#include "dos/sound_device.h"
#include "standins/standins.h"

namespace standins {

namespace {

constexpr std::uint32_t kHeaderBytes = 1084;  // title, 31 sample headers, order list, signature
constexpr std::uint32_t kRowBytes = 4;        // one channel of one row

std::string FirstWord(const std::string& tail) {
  const std::size_t start = tail.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  return tail.substr(start, tail.find_first_of(" \t", start) - start);
}

// Channels a ProTracker-family signature announces; 0 for none we know.
int Channels(const std::uint8_t* tag) {
  const std::string s(reinterpret_cast<const char*>(tag), 4);
  if (s == "M.K." || s == "M!K!" || s == "FLT4" || s == "4CHN") return 4;
  if (s == "FLT8") return 8;
  if (s[0] >= '1' && s[0] <= '9' && s.compare(1, 3, "CHN") == 0) return s[0] - '0';
  if (s[0] >= '1' && s[0] <= '3' && s[1] >= '0' && s[1] <= '9' && s.compare(2, 2, "CH") == 0)
    return (s[0] - '0') * 10 + (s[1] - '0');
  return 0;
}

// The bytes a module with this header needs; 0 when the header is not one.
std::uint32_t ModuleBytes(const std::uint8_t* head) {
  const int channels = Channels(head + 1080);
  const int length = head[950];  // positions in the order list
  if (channels == 0 || length < 1 || length > 128) return 0;
  int patterns = 0;
  for (int i = 0; i < 128; ++i) patterns = std::max(patterns, head[952 + i] + 1);  // every entry counts, used or not
  std::uint32_t bytes = kHeaderBytes + static_cast<std::uint32_t>(patterns) * 64 * kRowBytes * channels;
  for (int i = 0; i < 31; ++i) {
    const std::uint8_t* sample = head + 20 + 30 * i;
    bytes += 2u * static_cast<std::uint32_t>(sample[22] << 8 | sample[23]);  // length in words
  }
  return bytes;
}

int Refuse(const std::string& name, const char* why) {
  dos::WriteLn("PLAY: " + name + " " + why + " - no music.");
  return 1;
}

}  // namespace

int RunPlay() {
  const std::string name = FirstWord(dos::CommandTail());
  if (name.empty()) {
    dos::StopModule();
    return 0;
  }
  dos::DosFile file;
  if (!file.Open(name)) return Refuse(name, "not found");
  std::uint8_t head[kHeaderBytes];
  const std::uint32_t need = file.ReadSome(head, kHeaderBytes) == kHeaderBytes ? ModuleBytes(head) : 0;
  if (need == 0) return Refuse(name, "is not a module");
  // Load the rest as the player would, to be sure all of it is there.
  std::uint32_t have = kHeaderBytes;
  std::uint8_t block[4096];
  while (have < need) {
    const std::uint32_t got = file.ReadSome(block, sizeof block);
    if (got == 0) break;
    have += got;
  }
  file.Close();
  if (have < need) return Refuse(name, "is damaged (shorter than its patterns and samples)");
  if (!dos::StartModule(name)) return Refuse(name, "cannot be played from this directory");
  return 0;
}

}  // namespace standins
