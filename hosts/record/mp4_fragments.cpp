#include "hosts/record/mp4_fragments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace hosts {
namespace {

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint64_t Be64(const std::uint8_t* p) { return static_cast<std::uint64_t>(Be32(p)) << 32 | Be32(p + 4); }

struct Box {
  std::uint64_t header;  // bytes before the payload
  std::uint64_t size;    // the whole box
  char type[5];
};

// The box at `p` within `avail` bytes; false when its header is cut or its size is impossible.
bool ReadBox(const std::uint8_t* p, std::uint64_t avail, Box* box) {
  if (avail < 8) return false;
  box->size = Be32(p);
  box->header = 8;
  std::memcpy(box->type, p + 4, 4);
  box->type[4] = '\0';
  if (box->size == 1) {
    if (avail < 16) return false;
    box->size = Be64(p + 8);
    box->header = 16;
  }
  // Size 0 (to the end of the file) is never written for a fragment's boxes.
  return box->size >= box->header;
}

// Samples of `track_id` in one moof payload.
std::uint64_t MoofSamples(const std::uint8_t* p, std::uint64_t size, std::uint32_t track_id) {
  std::uint64_t samples = 0;
  Box box;
  for (std::uint64_t at = 0; at < size && ReadBox(p + at, size - at, &box) && box.size <= size - at; at += box.size) {
    if (std::strcmp(box.type, "traf") != 0) continue;
    const std::uint8_t* traf = p + at + box.header;
    const std::uint64_t traf_size = box.size - box.header;
    bool ours = false;
    Box child;
    for (std::uint64_t c = 0; c < traf_size && ReadBox(traf + c, traf_size - c, &child) && child.size <= traf_size - c;
         c += child.size) {
      const std::uint8_t* body = traf + c + child.header;
      const std::uint64_t body_size = child.size - child.header;
      // Both are full boxes: version and flags, then the field read here.
      if (std::strcmp(child.type, "tfhd") == 0 && body_size >= 8) ours = Be32(body + 4) == track_id;
      if (std::strcmp(child.type, "trun") == 0 && body_size >= 8 && ours) samples += Be32(body + 4);
    }
  }
  return samples;
}

}  // namespace

bool ScanFragments(const std::string& path, std::uint32_t track_id, Mp4Prefix* out, std::string* error) {
  *out = {};
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    *error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  const std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);
  constexpr std::uint64_t kMaxMoof = 64u << 20;  // far above a 2 s fragment's sample tables
  std::uint64_t at = 0, pending = 0;
  bool moof_pending = false;
  std::vector<std::uint8_t> moof;
  for (;;) {
    std::uint8_t head[16];
    const ssize_t got = pread(fd, head, sizeof head, static_cast<off_t>(at));
    Box box;
    if (got <= 0 || !ReadBox(head, static_cast<std::uint64_t>(got), &box) || box.size > file_size - at) break;
    if (std::strcmp(box.type, "moof") == 0) {
      if (box.size > kMaxMoof) break;
      moof.resize(box.size - box.header);
      if (pread(fd, moof.data(), moof.size(), static_cast<off_t>(at + box.header)) != static_cast<ssize_t>(moof.size()))
        break;
      pending = MoofSamples(moof.data(), moof.size(), track_id);
      moof_pending = true;
    } else if (std::strcmp(box.type, "mdat") == 0 && moof_pending) {
      out->samples += pending;
      out->bytes = at + box.size;
      moof_pending = false;
    } else if (!moof_pending && out->samples > 0) {
      out->bytes = at + box.size;  // a whole box after the fragments (the index of a finished file)
    }
    at += box.size;
  }
  close(fd);
  return true;
}

}  // namespace hosts
