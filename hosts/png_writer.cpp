/*
 * Writes and reads PNG files by hand on top of zlib alone. Encode lays out the signature, IHDR, an
 * optional PLTE, the compressed rows split over IDAT chunks and IEND, and EncodeIndexed and
 * EncodeRgb check their arguments before calling it; the Write functions hand the finished bytes
 * to WriteFile. ReadIndexed loads the whole file, up to a size cap, and passes it to
 * DecodeIndexed. DecodeIndexed walks the chunks, checking each CRC and the chunk order, gathers
 * the IDAT payload, inflates it to exactly the expected size with Inflate and then undoes the
 * per-row filters.
 */
#include "hosts/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace png {
namespace {

// Every PNG starts with these eight bytes; DecodeIndexed compares the first eight bytes of its
// input against them.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Frames are written continuously while a show runs; level 6 is zlib's usual
// size/speed balance and far cheaper than 9 for little loss.
constexpr int kCompressionLevel = 6;

// Large IDAT payloads are split so each chunk stays well below PNG's 2^31 limit.
constexpr size_t kMaxIdatChunk = size_t(1) << 20;

// Caps on what the reader accepts, so a hostile header cannot make it
// allocate unbounded memory. Far above any frame this program produces.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
// 2^29 bytes (512 MiB): ReadIndexed stops reading once the file grows past this.
constexpr size_t kMaxFileSize = size_t(1) << 29;

void SetErr(std::string* err, const std::string& msg) {
  if (err) *err = msg;
}

// PNG stores integers big-endian, most significant byte first.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v >> 24));
  out->push_back(uint8_t(v >> 16));
  out->push_back(uint8_t(v >> 8));
  out->push_back(uint8_t(v));
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A chunk is a length, a four-byte type, the data and a CRC. The CRC covers only the type and the
// data, so `start` is taken after the length is written; for IEND the CRC runs over just the four
// type bytes.
void PutChunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data, size_t len) {
  PutU32(out, uint32_t(len));
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (len) out->insert(out->end(), data, data + len);
  PutU32(out, uint32_t(crc32_z(0, out->data() + start, len + 4)));
}

// Shared by both colour types: rows of `row_bytes` bytes, each prefixed with
// filter type 0 (none), which is cheap and suits palette images best anyway.
std::vector<uint8_t> Encode(int width, int height, uint8_t colour_type, size_t row_bytes, const uint8_t* rows,
                            const uint8_t* plte, size_t plte_len) {
  std::vector<uint8_t> out;
  out.insert(out.end(), kSignature, kSignature + 8);

  uint8_t ihdr[13];
  const uint32_t w = uint32_t(width), h = uint32_t(height);
  // Shifts of 24, 16, 8 and 0 give the width and the height big-endian in bytes 0..3 and 4..7.
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = uint8_t(w >> (24 - 8 * i));
    ihdr[4 + i] = uint8_t(h >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // bit depth
  ihdr[9] = colour_type;
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering method
  ihdr[12] = 0;  // no interlace
  PutChunk(&out, "IHDR", ihdr, sizeof ihdr);
  if (plte) PutChunk(&out, "PLTE", plte, plte_len);

  // Each row gets one extra leading byte for its filter type. A 320x200 indexed frame gives a
  // stride of 321 and 64200 raw bytes.
  const size_t stride = row_bytes + 1;
  std::vector<uint8_t> raw(stride * h);
  for (uint32_t y = 0; y < h; ++y) {
    raw[y * stride] = 0;
    std::memcpy(&raw[y * stride + 1], rows + y * row_bytes, row_bytes);
  }
  // compressBound is zlib's worst-case output size; compress2 then lowers zlen to the real
  // compressed length.
  uLongf zlen = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(zlen);
  if (compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), kCompressionLevel) != Z_OK) return {};
  // A 2.5 MiB stream becomes IDAT chunks of 1 MiB, 1 MiB and 0.5 MiB; a reader concatenates them
  // back in order.
  for (size_t off = 0; off < zlen; off += kMaxIdatChunk)
    PutChunk(&out, "IDAT", z.data() + off, std::min(kMaxIdatChunk, size_t(zlen) - off));
  PutChunk(&out, "IEND", nullptr, 0);
  return out;
}

// Rejects sizes whose raw scanline buffer would not fit comfortably in memory.
bool ValidSize(int width, int height, size_t bytes_per_pixel) {
  if (width <= 0 || height <= 0) return false;
  // The +1 is the filter byte of each row. The product is taken in 64 bits, so even two INT_MAX
  // sides cannot overflow it; the raw buffer stays under 2^40 bytes.
  return (uint64_t(width) * bytes_per_pixel + 1) * uint64_t(height) < (uint64_t(1) << 40);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err) {
  // "wb" truncates the file at once, so a failed write below removes the path rather than leaving
  // the partial bytes behind.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    SetErr(err, "cannot open " + path + " for writing: " + std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved right after fwrite, before fclose can overwrite errno.
  int saved_errno = errno;
  // A close error counts only when the write succeeded, so the message reports the first failure.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (!ok) {
    std::remove(path.c_str());  // do not leave a truncated image behind
    SetErr(err, "error writing " + path + ": " + std::strerror(saved_errno));
  }
  return ok;
}

// Returns whichever of left (a), up (b) and upper-left (c) lies closest to a+b-c, with ties going
// to a, then b. For a=10, b=20, c=15, p is 15, so c wins with a distance of 0.
uint8_t PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// Ends the inflate stream on every return path.
struct InflateGuard {
  // Holds the stream that inflateInit set up; the destructor ends it on every return from Inflate.
  z_stream* zs;
  ~InflateGuard() { inflateEnd(zs); }
};

// Inflates exactly `expected` bytes; any other amount means a broken file.
bool Inflate(const std::vector<uint8_t>& in, size_t expected, std::vector<uint8_t>* out, std::string* err) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) {
    SetErr(err, "zlib initialisation failed");
    return false;
  }
  InflateGuard guard{&zs};
  // One spare byte lets surplus data show up as a full buffer.
  out->assign(expected + 1, 0);
  zs.next_out = out->data();
  zs.avail_out = uInt(out->size());
  size_t in_pos = 0;
  for (;;) {
    if (zs.avail_in == 0) {
      if (in_pos == in.size()) {
        SetErr(err, "image data is truncated");
        return false;
      }
      // avail_in is a zlib uInt, so input is fed in pieces of at most 2^30 bytes.
      const size_t n = std::min(in.size() - in_pos, size_t(1) << 30);
      zs.next_in = const_cast<Bytef*>(in.data() + in_pos);
      zs.avail_in = uInt(n);
      in_pos += n;
    }
    const int r = inflate(&zs, Z_NO_FLUSH);
    if (r == Z_STREAM_END) break;
    // The stream has not ended yet but the output is full: there is more data than expected+1
    // bytes.
    if (zs.avail_out == 0) {
      SetErr(err, "image data is longer than the image");
      return false;
    }
    // Z_BUF_ERROR is only benign when input ran out; anything else would loop.
    if (r != Z_OK && !(r == Z_BUF_ERROR && zs.avail_in == 0)) {
      SetErr(err, "image data is corrupt");
      return false;
    }
  }
  // Catches a stream that ended early, with fewer bytes than the image needs.
  if (zs.total_out != expected) {
    SetErr(err, "image data size does not match the image");
    return false;
  }
  out->resize(expected);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeIndexed(int width, int height, const uint8_t* pixels, const uint8_t* palette6) {
  if (!pixels || !palette6 || !ValidSize(width, height, 1)) return {};
  // 256 palette entries times three components.
  uint8_t plte[768];
  for (int i = 0; i < 768; ++i) {
    // The VGA DAC only uses the low six bits of each component.
    const int c = palette6[i] & 0x3F;
    // Scales 0..63 to 0..255 with rounding: 63 gives 255 and 32 gives 130.
    plte[i] = uint8_t((c * 255 + 31) / 63);
  }
  // Colour type 3 is indexed, one byte per pixel, so a row is `width` bytes.
  return Encode(width, height, 3, size_t(width), pixels, plte, sizeof plte);
}

bool WriteIndexed(const std::string& path, int width, int height, const uint8_t* pixels, const uint8_t* palette6,
                  std::string* err) {
  const std::vector<uint8_t> bytes = EncodeIndexed(width, height, pixels, palette6);
  if (bytes.empty()) {
    SetErr(err, "cannot encode " + path + ": invalid image size or data");
    return false;
  }
  return WriteFile(path, bytes, err);
}

std::vector<uint8_t> EncodeRgb(int width, int height, const uint8_t* rgb) {
  if (!rgb || !ValidSize(width, height, 3)) return {};
  // Colour type 2 is truecolour, three bytes per pixel.
  return Encode(width, height, 2, size_t(width) * 3, rgb, nullptr, 0);
}

bool WriteRgb(const std::string& path, int width, int height, const uint8_t* rgb, std::string* err) {
  const std::vector<uint8_t> bytes = EncodeRgb(width, height, rgb);
  if (bytes.empty()) {
    SetErr(err, "cannot encode " + path + ": invalid image size or data");
    return false;
  }
  return WriteFile(path, bytes, err);
}

bool DecodeIndexed(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint8_t>* pixels,
                   std::vector<uint8_t>* palette8, std::string* err) {
  auto fail = [err](const char* msg) {
    SetErr(err, msg);
    return false;
  };
  if (!width || !height || !pixels || !palette8) return fail("null output argument");
  if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) return fail("not a PNG file");

  uint32_t w = 0, h = 0;
  bool have_ihdr = false, have_plte = false, have_iend = false;
  bool in_idat = false, idat_ended = false;
  std::vector<uint8_t> palette(768, 0);
  std::vector<uint8_t> idat;

  size_t pos = 8;
  // Every chunk carries 12 bytes of framing: the length, the type and the CRC.
  while (pos < size) {
    if (size - pos < 12) return fail("truncated chunk");
    const uint32_t len = GetU32(data + pos);
    // PNG limits a chunk's length to 2^31-1.
    if (len > 0x7FFFFFFFu) return fail("invalid chunk length");
    // Cannot underflow: the check above already made sure at least 12 bytes remain.
    if (len > size - pos - 12) return fail("truncated chunk");
    const uint8_t* type = data + pos + 4;
    const uint8_t* body = type + 4;
    for (int i = 0; i < 4; ++i) {
      // Setting bit 0x20 folds upper-case letters to lower case, so any byte that is not a letter
      // in either case is rejected.
      const uint8_t lower = uint8_t(type[i] | 0x20);
      if (lower < 'a' || lower > 'z') return fail("invalid chunk type");
    }
    // The stored CRC sits right after the body and covers the type and the body.
    if (uint32_t(crc32_z(0, type, size_t(len) + 4)) != GetU32(body + len)) return fail("chunk CRC mismatch");
    pos += size_t(len) + 12;

    const bool is_idat = std::memcmp(type, "IDAT", 4) == 0;
    // Any chunk that follows an IDAT closes the run, so a later IDAT is rejected.
    if (in_idat && !is_idat) idat_ended = true;
    if (!have_ihdr && std::memcmp(type, "IHDR", 4) != 0) return fail("first chunk is not IHDR");

    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (have_ihdr) return fail("duplicate IHDR");
      if (len != 13) return fail("bad IHDR length");
      w = GetU32(body);
      h = GetU32(body + 4);
      if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) return fail("invalid image size");
      if (uint64_t(w) * h > kMaxPixels) return fail("image too large");
      // IHDR bytes 8 to 12 hold the bit depth, colour type, compression, filter and interlace
      // method.
      if (body[10] != 0 || body[11] != 0) return fail("unknown compression or filter method");
      if (body[8] != 8 || body[9] != 3 || body[12] != 0)
        return fail("unsupported PNG: need 8-bit indexed colour without interlace");
      have_ihdr = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (have_plte || in_idat) return fail("misplaced PLTE");
      // One to 256 RGB triples; palette entries the file does not list stay zero.
      if (len == 0 || len % 3 != 0 || len > 768) return fail("bad PLTE length");
      std::memcpy(palette.data(), body, len);
      have_plte = true;
    } else if (is_idat) {
      if (!have_plte) return fail("IDAT before PLTE");
      if (idat_ended) return fail("IDAT chunks are not consecutive");
      idat.insert(idat.end(), body, body + len);
      in_idat = true;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      have_iend = true;
      // Bytes after IEND are ignored.
      break;
    } else if (!(type[0] & 0x20)) {
      // Critical chunks we do not understand change the image's meaning.
      return fail("unsupported critical chunk");
    }
  }
  if (!have_iend) return fail("missing IEND (truncated file)");
  if (idat.empty()) return fail("no image data");

  // Each row is w bytes of pixels plus its filter byte.
  const size_t stride = size_t(w) + 1;
  std::vector<uint8_t> raw;
  // Inflate sets the error message itself.
  if (!Inflate(idat, stride * h, &raw, err)) return false;

  // Undo the per-row filters; with one byte per pixel the left neighbour is
  // simply the previous byte.
  std::vector<uint8_t> out(size_t(w) * h);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t filter = raw[y * stride];
    const uint8_t* src = &raw[y * stride + 1];
    uint8_t* dst = &out[y * w];
    // The first row has no row above it, so up and upper-left read as zero.
    const uint8_t* up = y ? dst - w : nullptr;
    for (size_t x = 0; x < w; ++x) {
      const int a = x ? dst[x - 1] : 0;
      const int b = up ? up[x] : 0;
      const int c = (x && up) ? up[x - 1] : 0;
      int pred;
      switch (filter) {
        case 0: pred = 0; break;
        case 1: pred = a; break;
        case 2: pred = b; break;
        // The average rounds down: a=3 and b=4 predict 3.
        case 3: pred = (a + b) / 2; break;
        case 4: pred = PaethPredictor(a, b, c); break;
        default: return fail("invalid row filter type");
      }
      // uint8_t arithmetic wraps modulo 256, as the PNG filters require.
      dst[x] = uint8_t(src[x] + pred);
    }
  }

  *width = int(w);
  *height = int(h);
  // The outputs change only on success; every earlier failure leaves them as they were.
  pixels->swap(out);
  palette8->swap(palette);
  return true;
}

bool ReadIndexed(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels,
                 std::vector<uint8_t>* palette8, std::string* err) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    SetErr(err, "cannot open " + path + ": " + std::strerror(errno));
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  // Reads in 64 KiB blocks and gives up as soon as the total passes kMaxFileSize.
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > kMaxFileSize) {
      std::fclose(f);
      SetErr(err, path + ": file too large");
      return false;
    }
  }
  // fread returns 0 both at end of file and on error; ferror tells the two apart.
  const bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) {
    SetErr(err, "error reading " + path);
    return false;
  }
  std::string why;
  if (!DecodeIndexed(bytes.data(), bytes.size(), width, height, pixels, palette8, &why)) {
    // The decoder's reason gets the path in front of it.
    SetErr(err, path + ": " + why);
    return false;
  }
  return true;
}

}  // namespace png
