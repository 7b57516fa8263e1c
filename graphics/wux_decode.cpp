#include "graphics/wux_decode.h"

#include <algorithm>
#include <cstring>

namespace graphics {
namespace {

constexpr std::uint32_t kPixels = kFrameBytes;  // 64000
constexpr std::uint32_t kWux03TableAt = 775;    // file offset of the run table
constexpr std::uint32_t kWux04BufferBytes = 4096;

WuxDecoded Fail(WuxStatus status, std::uint32_t bytes_used) {
  WuxDecoded d;
  d.status = status;
  d.bytes_used = bytes_used;
  return d;
}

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

std::uint32_t Word(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | p[1] << 8); }

// Runs inside the picture, in screen order, not overlapping.
bool TableValid(const std::uint8_t* table, std::uint32_t entries) {
  std::uint32_t end = 0;  // first pixel after the previous run
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint32_t start = Word(table + 4 * i), length = Word(table + 4 * i + 2);
    if (start < end || start >= kPixels || start + length > kPixels) return false;
    end = start + length;
  }
  return true;
}

// Gives the table block back on every way out of the decoder.
class TableBlock {
 public:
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
  if (offset <= kWux03TableAt || (offset - kWux03TableAt) % 4 != 0) return Fail(WuxStatus::kWrongType, 775);
  const std::uint32_t table_bytes = offset - kWux03TableAt;  // 4..64760
  const std::uint32_t entries = table_bytes / 4;

  TableBlock block(source, table_bytes);
  const std::uint8_t* table = block.get();
  if (!table) return Fail(WuxStatus::kNoMemory, 775);
  if (!source.Read(block.get(), table_bytes)) return Fail(WuxStatus::kTruncated, 775);
  if (!TableValid(table, entries)) return Fail(WuxStatus::kWrongType, offset);

  std::uint32_t used = offset;
  auto literals = [&](std::uint32_t from, std::uint32_t count) {
    used += count;
    return source.Read(pixels + from, count);  // straight onto the pixels, one read
  };
  std::uint32_t p = Word(table);
  if (p > 0 && !literals(0, p)) return Fail(WuxStatus::kTruncated, used);
  std::uint32_t i = 0;
  do {
    const std::uint32_t start = Word(table + 4 * i), length = Word(table + 4 * i + 2);
    ++i;
    std::uint8_t colour;
    if (!source.Read(&colour, 1)) return Fail(WuxStatus::kTruncated, used);
    ++used;
    std::memset(pixels + start, colour, length);  // the table check keeps this inside
    source.Filled(length);
    p += length;
    if (i < entries) {
      const std::uint32_t next = Word(table + 4 * i);
      if (next > p) {
        if (!literals(p, next - p)) return Fail(WuxStatus::kTruncated, used);
        p = next;
      }
    }
  } while (p < kPixels - 1 && i < entries);
  if (p < kPixels && !literals(p, kPixels - p)) return Fail(WuxStatus::kTruncated, used);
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
    if (pending >= 0) {
      const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(pending), kPixels - p);
      std::memset(pixels + p, *b++, n);
      p += n;
      pending = -1;
    }
    while (p < kPixels && b < end) {
      const std::uint8_t packet = *b++;
      if (packet < 128) {
        pixels[p++] = packet;
        continue;
      }
      ++runs;
      const std::uint32_t length = packet - 128u;
      if (b == end) {  // its colour comes with the next fill
        pending = static_cast<int>(length);
        break;
      }
      const std::uint32_t n = std::min(length, kPixels - p);  // cut at pixel 63999
      std::memset(pixels + p, *b++, n);
      p += n;
    }
    used += static_cast<std::uint32_t>(b - buffer);
    source.Filled(p - before);
  }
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
  const std::uint32_t n = std::min(bytes, size_ - pos_);
  if (n > 0) std::memcpy(into, data_ + pos_, n);
  pos_ += n;
  return n;
}

void* WuxMemorySource::TakeTable(std::uint32_t bytes) { return ::operator new(bytes); }

void WuxMemorySource::GiveTable(void* block, std::uint32_t) { ::operator delete(block); }

}  // namespace graphics
