#include "tools/png_picture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "hosts/picture/png_writer.h"

namespace png_picture {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 29;

// The PNG reader's own caps: past them it refuses the header before it takes
// any memory for pixels, with its own message.
constexpr std::uint32_t kReaderMaxSide = 1u << 14;
constexpr std::uint64_t kReaderMaxPixels = std::uint64_t(1) << 26;

std::uint32_t BigEndian(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The size of a picture whose header the reader would take as it stands, in
// the format wux reads, and which is larger than a WUX picture. Such a file
// is refused from its header: the reader would otherwise hold and inflate up
// to 64 MiB of pixels only for the size to be refused after.
bool OversizedHeader(const std::uint8_t* data, std::size_t size, std::uint32_t* width, std::uint32_t* height) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 33 || std::memcmp(data, kSignature, 8) != 0) return false;
  const std::uint8_t* chunk = data + 8;
  if (BigEndian(chunk) != 13 || std::memcmp(chunk + 4, "IHDR", 4) != 0) return false;
  if (Crc32(chunk + 4, 17) != BigEndian(chunk + 21)) return false;
  const std::uint8_t* ihdr = chunk + 8;
  const std::uint32_t w = BigEndian(ihdr), h = BigEndian(ihdr + 4);
  // Bit depth 8, colour type 3 (indexed), compression, filter and interlace methods 0.
  if (ihdr[8] != 8 || ihdr[9] != 3 || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0) return false;
  if (w == 0 || h == 0 || w > kReaderMaxSide || h > kReaderMaxSide) return false;
  const std::uint64_t pixels = std::uint64_t(w) * h;
  if (pixels > kReaderMaxPixels || pixels <= std::uint64_t(kWidth) * kHeight) return false;
  *width = w;
  *height = h;
  return true;
}

std::string SizeError(const std::string& name, std::uint64_t width, std::uint64_t height) {
  return name + " is " + std::to_string(width) + "x" + std::to_string(height) + "; a WUX picture is 320x200";
}

}  // namespace

bool Decode(const std::uint8_t* data, std::size_t size, const std::string& name, Picture* out, std::string* error) {
  std::uint32_t declared_width = 0, declared_height = 0;
  if (OversizedHeader(data, size, &declared_width, &declared_height)) {
    *error = SizeError(name, declared_width, declared_height);
    return false;
  }
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels, palette8;
  std::string why;
  if (!png::DecodeIndexed(data, size, &width, &height, &pixels, &palette8, &why)) {
    *error = name + ": " + why;
    return false;
  }
  if (width != kWidth || height != kHeight) {
    *error = SizeError(name, std::uint64_t(width), std::uint64_t(height));
    return false;
  }
  Picture picture;
  for (std::size_t k = 0; k < picture.palette.size(); ++k) {
    int c = 0;
    while (c < 64 && (c * 255 + 31) / 63 != palette8[k]) ++c;
    if (c == 64) {
      *error = name + ": palette entry " + std::to_string(k / 3) + " has the 8-bit component " +
               std::to_string(palette8[k]) + ", which is no 0..63 value scaled as (c*255+31)/63";
      return false;
    }
    picture.palette[k] = static_cast<std::uint8_t>(c);
  }
  picture.pixels = std::move(pixels);
  *out = std::move(picture);
  return true;
}

bool Read(const std::string& path, Picture* out, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > kMaxFileBytes) {
      std::fclose(f);
      *error = path + ": file too large";
      return false;
    }
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    *error = "error reading " + path;
    return false;
  }
  return Decode(bytes.data(), bytes.size(), path, out, error);
}

}  // namespace png_picture
