/*
 * Decodes the three WUX layouts from a WuxSource into 64000 palette indices and a 768-byte
 * palette, reporting a status, the file bytes used, runs and pixels. Each decoder checks the
 * 5-byte magic, then reads the palette: WUX01 then holds raw pixels, WUX03 a run table kept in a
 * block the source lends, followed by literal stretches and colour bytes in screen order, and
 * WUX04 a packet stream read in 4 KB buffers. The source is told through Filled how many pixels a
 * batch wrote, and the table block goes back on every exit.
 */
#include "graphics/wux_decode.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace graphics {
namespace {

constexpr std::uint32_t kPixels = kFrameBytes;  // 64000
constexpr std::uint32_t kWux03TableAt = 775;    // file offset of the run table
constexpr std::uint32_t kWux04BufferBytes = 4096;

// A result holding only the status and the file offset where the failure showed.
WuxDecoded Fail(WuxStatus status, std::uint32_t bytes_used) {
  WuxDecoded d;
  d.status = status;
  d.bytes_used = bytes_used;
  return d;
}

// A short read reports truncation at offset 0, a mismatch a wrong type after the 5 magic bytes;
// the caller returns whatever is left in *failure.
bool MagicIs(WuxSource& source, WuxVariant variant, WuxDecoded* failure) {
  std::uint8_t magic[5];
  if (!source.Read(magic, 5)) {
    *failure = Fail(WuxStatus::kTruncated, 0);
    return false;
  }
  if (std::memcmp(magic, WuxMagic(variant), 5) != 0) {
    *failure = Fail(WuxStatus::kWrongType, 5);
    return false;
  }
  return true;
}

// A 16-bit little-endian word, so 0..65535.
std::uint32_t Word(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }

// Runs inside the picture, in screen order, not overlapping.
bool TableValid(const std::uint8_t* table, std::uint32_t entries) {
  std::uint32_t end = 0;  // first pixel after the previous run
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t start = Word(table + 4 * i), length = Word(table + 4 * i + 2);
    // A run must start at or after the previous run's end and fit inside the picture; length 0
    // passes. Starts 10 and 12 with length 4 fail, since 12 < 14.
    if (start < end || start >= kPixels || start + length > kPixels) return false;
    end = start + length;
  }
  return true;
}

// Fills and copies of the short stretches pictures are made of, without a
// library call each: overlapping word stores that stay inside [d, d + n).
inline void FillBytes(std::uint8_t* d, std::uint8_t colour, std::size_t n) {
  const std::uint64_t word = 0x0101010101010101ull * colour;
  if (n > 64) {
    std::memset(d, colour, n);
  } else if (n >= 8) {
    // Up to 64 bytes the last store is aligned to the end and may overlap the one before: n 10
    // writes bytes 0..7, then 2..9.
    for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(d + i, &word, 8);
    std::memcpy(d + n - 8, &word, 8);
  } else if (n >= 4) {
    std::memcpy(d, &word, 4);
    std::memcpy(d + n - 4, &word, 4);
  } else if (n > 0) {
    // For n of 1..3 the three stores reach every byte: n 2 writes 0, 1 and 1.
    d[0] = colour;
    d[n / 2] = colour;
    d[n - 1] = colour;
  }
}

inline void CopyBytes(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  if (n > 64) {
    std::memcpy(d, s, n);
  } else if (n >= 8) {
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, s + i, 8);
      std::memcpy(d + i, &w, 8);
    }
    std::memcpy(&w, s + n - 8, 8);
    std::memcpy(d + n - 8, &w, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n > 0) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  }
}

// Gives the table block back on every way out of the decoder.
class TableBlock {
 public:
  // TakeTable may return nullptr, which the destructor then leaves alone.
  TableBlock(WuxSource& source, std::uint32_t bytes) : source_(source), bytes_(bytes), block_(source.TakeTable(bytes)) {}
  ~TableBlock() {
    if (block_) source_.GiveTable(block_, bytes_);
  }
  TableBlock(const TableBlock&) = delete;
  TableBlock& operator=(const TableBlock&) = delete;
  std::uint8_t* get() const { return static_cast<std::uint8_t*>(block_); }

 private:
  WuxSource& source_;
  std::uint32_t bytes_;
  void* block_;
};

}  // namespace

bool WuxVariantOf(const std::uint8_t magic[5], WuxVariant* variant) {
  for (WuxVariant v : {WuxVariant::k01, WuxVariant::k03, WuxVariant::k04}) {
    if (std::memcmp(magic, WuxMagic(v), 5) == 0) {
      *variant = v;
      return true;
    }
  }
  return false;
}

const char* WuxMagic(WuxVariant variant) {
  switch (variant) {
    case WuxVariant::k01:
      return "WUX01";
    case WuxVariant::k03:
      return "WUX03";
    case WuxVariant::k04:
      return "WUX04";
  }
  return "";
}

WuxDecoded DecodeWux01(WuxSource& source, Palette& palette, std::uint8_t* pixels) {
  WuxDecoded d;
  if (!MagicIs(source, WuxVariant::k01, &d)) return d;
  // bytes_used marks where the failed read began: 5 after the magic, 773 after the palette as
  // well.
  if (!source.Read(palette.data(), 768)) return Fail(WuxStatus::kTruncated, 5);
  if (!source.Read(pixels, kPixels)) return Fail(WuxStatus::kTruncated, 773);
  d.bytes_used = 773 + kPixels;
  d.pixels = kPixels;
  return d;
}

WuxDecoded DecodeWux03(WuxSource& source, Palette& palette, std::uint8_t* pixels) {
  WuxDecoded d;
  if (!MagicIs(source, WuxVariant::k03, &d)) return d;
  std::uint8_t data_offset[2];
  if (!source.Read(data_offset, 2)) return Fail(WuxStatus::kTruncated, 5);
  if (!source.Read(palette.data(), 768)) return Fail(WuxStatus::kTruncated, 7);
  const std::uint32_t offset = Word(data_offset);  // D = 775 + 4 * entries
  // D must exceed 775 by a positive multiple of 4, one start word and one length word per run: D
  // 783 means two runs.
  if (offset <= kWux03TableAt || (offset - kWux03TableAt) % 4 != 0) return Fail(WuxStatus::kWrongType, 775);
  const std::uint32_t table_bytes = offset - kWux03TableAt;  // 4..64760
  const std::uint32_t entries = table_bytes / 4;

  TableBlock block(source, table_bytes);
  const std::uint8_t* table = block.get();
  if (!table) return Fail(WuxStatus::kNoMemory, 775);
  if (!source.Read(block.get(), table_bytes)) return Fail(WuxStatus::kTruncated, 775);
  // A bad table is reported as a wrong type at the offset where the pixel data would begin.
  if (!TableValid(table, entries)) return Fail(WuxStatus::kWrongType, offset);

  std::uint32_t used = offset;
  std::uint32_t filled = 0;  // pixels the runs wrote, charged once at the end
  // Counts the bytes asked for, even when the read comes back short.
  auto literals = [&](std::uint32_t from, std::uint32_t count) {
    used += count;
    return source.Read(pixels + from, count);  // straight onto the pixels, one read
  };
  const bool whole = [&] {
    std::uint32_t p = Word(table);
    if (p > 0 && !literals(0, p)) return false;
    std::uint32_t i = 0;
    do {
      const std::uint32_t start = Word(table + 4 * i), length = Word(table + 4 * i + 2);
      ++i;
      std::uint8_t colour;
      // Each run's colour byte follows the literals before it, so gaps and runs are read in screen
      // order.
      if (!source.Read(&colour, 1)) return false;
      ++used;
      FillBytes(pixels + start, colour, length);  // the table check keeps this inside
      filled += length;
      p += length;
      if (i < entries) {
        const std::uint32_t next = Word(table + 4 * i);
        // next equals p when two runs touch, and TableValid rules out next < p.
        if (next > p) {
          if (!literals(p, next - p)) return false;
          p = next;
        }
      }
    } while (p < kPixels - 1 && i < entries);
    return p >= kPixels || literals(p, kPixels - p);
  }();
  // Only run-written pixels are reported, even when decoding stopped short; literals reach the
  // pixels by plain reads.
  source.Filled(filled);
  if (!whole) return Fail(WuxStatus::kTruncated, used);
  d.bytes_used = used;
  d.runs = entries;
  d.pixels = kPixels;
  return d;
}

WuxDecoded DecodeWux04(WuxSource& source, Palette& palette, std::uint8_t* pixels) {
  WuxDecoded d;
  if (!MagicIs(source, WuxVariant::k04, &d)) return d;
  if (!source.Read(palette.data(), 768)) return Fail(WuxStatus::kTruncated, 5);

  std::uint8_t buffer[kWux04BufferBytes];
  std::uint32_t p = 0;       // next pixel, 0..64000
  std::uint32_t used = 773;  // file bytes taken by packets so far
  std::uint32_t runs = 0;
  int pending = -1;          // run length 0..127 still waiting for its colour byte, or -1
  while (p < kPixels) {
    const std::uint32_t got = source.ReadSome(buffer, kWux04BufferBytes);
    if (got == 0) break;
    const std::uint32_t before = p;
    const std::uint8_t* b = buffer;
    const std::uint8_t* const end = buffer + got;
    // A run packet that ended the previous buffer takes its colour from the first byte of this
    // one, cut to the pixels left.
    if (pending >= 0) {
      const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(pending), kPixels - p);
      FillBytes(pixels + p, *b++, n);
      p += n;
      pending = -1;
    }
    while (p < kPixels && b < end) {
      // Literals come in stretches: find where the stretch ends, eight bytes
      // at a time, and copy it whole.
      const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(end - b), kPixels - p);
      std::size_t n = 0;
      for (;;) {
        if (n + 8 > room) {
          while (n < room && b[n] < 128) ++n;
          break;
        }
        std::uint64_t word;
        std::memcpy(&word, b + n, 8);
        static_assert(std::endian::native == std::endian::little, "byte i of the word is bits 8i..8i+7");
        const std::uint64_t high = word & 0x8080808080808080ull;  // run bytes
        if (high) {
          // With little-endian loads byte i is bits 8i..8i+7, so the lowest set bit over 8 is the
          // index of the first run byte: bytes 5, 7, 200 give bit 23 and add 2.
          n += static_cast<std::size_t>(std::countr_zero(high)) / 8;
          break;
        }
        n += 8;
      }
      CopyBytes(pixels + p, b, n);
      p += static_cast<std::uint32_t>(n);
      b += n;
      // The stretch reached the last pixel or the buffer's end, so there is no run byte to take
      // here.
      if (p == kPixels || b == end) break;
      const std::uint8_t packet = *b++;  // a run
      ++runs;
      // Bytes 128..255 are runs of 0..127 pixels in the colour of the next byte; bytes below 128
      // are literal pixels.
      const std::uint32_t length = packet - 128u;
      if (b == end) {  // its colour comes with the next fill
        pending = static_cast<int>(length);
        break;
      }
      const std::uint32_t cut = std::min(length, kPixels - p);  // ends at pixel 63999
      FillBytes(pixels + p, *b++, cut);
      p += cut;
    }
    // Bytes after the last pixel in this buffer are not counted as used.
    used += static_cast<std::uint32_t>(b - buffer);
    source.Filled(p - before);
  }
  // A source that runs dry first, even right after a run packet whose colour never came, gives
  // kEndedEarly with the pixels written so far.
  d.status = p < kPixels ? WuxStatus::kEndedEarly : WuxStatus::kOk;
  d.bytes_used = used;
  d.runs = runs;
  d.pixels = p;
  return d;
}

WuxDecoded DecodeWux(WuxVariant variant, WuxSource& source, Palette& palette, std::uint8_t* pixels) {
  switch (variant) {
    case WuxVariant::k01:
      return DecodeWux01(source, palette, pixels);
    case WuxVariant::k03:
      return DecodeWux03(source, palette, pixels);
    case WuxVariant::k04:
      return DecodeWux04(source, palette, pixels);
  }
  return Fail(WuxStatus::kWrongType, 0);
}

bool WuxMemorySource::Read(void* into, std::uint32_t bytes) { return ReadSome(into, bytes) == bytes; }

std::uint32_t WuxMemorySource::ReadSome(void* into, std::uint32_t bytes) {
  // pos_ never passes size_, so the subtraction cannot wrap; at the end a read returns 0.
  const std::uint32_t n = std::min(bytes, size_ - pos_);
  if (n > 0) std::memcpy(into, data_ + pos_, n);
  pos_ += n;
  return n;
}

// Plain operator new throws rather than returning nullptr when memory runs out.
void* WuxMemorySource::TakeTable(std::uint32_t bytes) { return ::operator new(bytes); }

void WuxMemorySource::GiveTable(void* block, std::uint32_t) { ::operator delete(block); }

}  // namespace graphics
