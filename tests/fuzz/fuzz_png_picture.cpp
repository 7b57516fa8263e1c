// libFuzzer target for wux's PNG input (tools/png_picture.h). Besides the
// sanitizers, the target traps when an error is not one line naming the file,
// when a picture it accepts differs from the PNG reader's own decoding of the
// same bytes, or does not survive being written and read again. Chunks are
// checksummed, so mutated files seldom get past their CRC: a file whose CRCs
// are wrong is also read with them made right, to reach the chunks' contents.
// And a changed byte of deflated data mostly spoils the stream, so half the
// mutations change the inflated rows instead and deflate them again.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hosts/picture/png_writer.h"
#include "tools/png_picture.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

const std::string kName = "in.png";

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::uint32_t BigEndian(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}

// Sets the CRC of every whole chunk after the signature; true if one changed.
bool FixCrcs(std::vector<std::uint8_t>* bytes) {
  bool changed = false;
  std::size_t at = 8;
  while (bytes->size() - at >= 12) {
    const std::uint32_t length = BigEndian(bytes->data() + at);
    if (length > bytes->size() - at - 12) break;
    std::uint8_t* crc_at = bytes->data() + at + 8 + length;
    const std::uint32_t crc = Crc32(bytes->data() + at + 4, length + 4);
    if (BigEndian(crc_at) != crc) {
      for (int i = 0; i < 4; ++i) crc_at[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
      changed = true;
    }
    at += 12 + length;
  }
  return changed;
}

void PutBigEndian(std::vector<std::uint8_t>* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(v >> shift));
}

bool Inflate(const std::vector<std::uint8_t>& packed, std::vector<std::uint8_t>* raw) {
  constexpr std::size_t kMaxRaw = 1u << 20;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  std::uint8_t buffer[16384];
  int status = Z_OK;
  while (status == Z_OK && raw->size() < kMaxRaw) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    raw->insert(raw->end(), buffer, buffer + (sizeof buffer - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // a cut stream: keep what came out
  }
  inflateEnd(&z);
  return !raw->empty();
}

// Mutates the inflated image data of a PNG in place; 0 when it holds none.
std::size_t MutateImageData(std::uint8_t* data, std::size_t size, std::size_t max_size) {
  if (size < 8) return 0;
  std::vector<std::uint8_t> before, after, packed;
  bool seen_idat = false;  // the IDAT chunks become one, where the first was
  std::size_t at = 8;
  while (size - at >= 12) {
    const std::uint32_t length = BigEndian(data + at);
    if (length > size - at - 12) break;
    const std::uint8_t* chunk = data + at;
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
      packed.insert(packed.end(), chunk + 8, chunk + 8 + length);
      seen_idat = true;
    } else {
      std::vector<std::uint8_t>& side = seen_idat ? after : before;
      side.insert(side.end(), chunk, chunk + 12 + length);
    }
    at += 12 + length;
  }
  std::vector<std::uint8_t> raw;
  if (!seen_idat || !Inflate(packed, &raw)) return 0;
  const std::size_t raw_size = raw.size();
  raw.resize(raw_size + raw_size / 8 + 64);
  raw.resize(LLVMFuzzerMutate(raw.data(), raw_size, raw.size()));
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  packed.resize(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 1) != Z_OK) return 0;
  packed.resize(packed_size);

  std::vector<std::uint8_t> out(data, data + 8);
  out.insert(out.end(), before.begin(), before.end());
  PutBigEndian(&out, static_cast<std::uint32_t>(packed.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), {'I', 'D', 'A', 'T'});
  out.insert(out.end(), packed.begin(), packed.end());
  PutBigEndian(&out, Crc32(out.data() + type_at, packed.size() + 4));
  out.insert(out.end(), after.begin(), after.end());
  out.insert(out.end(), data + at, data + size);  // whatever followed the last whole chunk
  if (out.size() > max_size) return 0;
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

void CheckOne(const std::uint8_t* data, std::size_t size) {
  png_picture::Picture picture;
  std::string error;
  const bool ok = png_picture::Decode(data, size, kName, &picture, &error);
  if (!ok) {
    Check(!error.empty() && error.rfind(kName, 0) == 0);
    Check(error.find('\n') == std::string::npos);
    Check(error.find("is 320x200;") == std::string::npos);
    // Refused by wux but read by the PNG reader: only the palette's scale may be why.
    if (error.find(" is ") == kName.size()) return;  // refused by its size, maybe from the header alone
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels, palette8;
    std::string why;
    if (png::DecodeIndexed(data, size, &w, &h, &pixels, &palette8, &why))
      Check(w == 320 && h == 200 && error.find(": palette entry ") == kName.size());
    return;
  }

  Check(picture.pixels.size() == 64000);
  for (std::uint8_t c : picture.palette) Check(c <= 63);
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels, palette8;
  std::string why;
  Check(png::DecodeIndexed(data, size, &w, &h, &pixels, &palette8, &why));
  Check(w == 320 && h == 200 && pixels == picture.pixels && palette8.size() == 768);
  for (std::size_t k = 0; k < 768; ++k) Check(palette8[k] == (picture.palette[k] * 255 + 31) / 63);

  // What wux accepted, written as a PNG, reads back the same.
  const std::vector<std::uint8_t> again = png::EncodeIndexed(320, 200, picture.pixels.data(), picture.palette.data());
  png_picture::Picture back;
  Check(png_picture::Decode(again.data(), again.size(), kName, &back, &error));
  Check(back.pixels == picture.pixels && back.palette == picture.palette);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1u << 20) return 0;
  CheckOne(data, size);
  if (size >= 8) {
    std::vector<std::uint8_t> fixed(data, data + size);
    if (FixCrcs(&fixed)) CheckOne(fixed.data(), fixed.size());
  }
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  if (seed % 2 == 0) {
    const std::size_t mutated = MutateImageData(data, size, max_size);
    if (mutated > 0) return mutated;
  }
  return LLVMFuzzerMutate(data, size, max_size);
}
