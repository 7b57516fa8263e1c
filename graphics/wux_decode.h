// The decoding core of the WUX picture readers, shared by the programs'
// readers (picture.h), which read DOS files and end the program on a bad
// file, and by the `wux` tool, which reads memory and reports errors. The
// core reads in exactly the pieces the readers read (magic, palette, one
// read per literal stretch, 4096-byte fills) and never touches anything
// outside the palette, the 64000 pixels and its own buffers.
#pragma once

#include <cstdint>

#include "graphics/types.h"

namespace graphics {

enum class WuxVariant : std::uint8_t { k01, k03, k04 };

// The variant whose magic ("WUX01", "WUX03", "WUX04") the 5 bytes hold,
// compared exactly; false for none.
bool WuxVariantOf(const std::uint8_t magic[5], WuxVariant* variant);
const char* WuxMagic(WuxVariant variant);

// What a decoder needs of its caller.
class WuxSource {
 public:
  virtual ~WuxSource() = default;
  // Reads exactly `bytes` into `into`; false when the file ends first (what
  // there was may already lie in `into`).
  virtual bool Read(void* into, std::uint32_t bytes) = 0;
  // Reads up to `bytes`; returns how many came (0 at the end of the file).
  virtual std::uint32_t ReadSome(void* into, std::uint32_t bytes) = 0;
  // A block of `bytes` for the WUX03 run table, or nullptr when there is not
  // enough memory. The decoder gives it back before it returns.
  virtual void* TakeTable(std::uint32_t bytes) = 0;
  virtual void GiveTable(void* block, std::uint32_t bytes) = 0;
  // `bytes` pixels were filled by the decoder itself (not by a Read).
  virtual void Filled(std::uint32_t bytes) { (void)bytes; }
};

enum class WuxStatus : std::uint8_t {
  kOk,
  kEndedEarly,  // WUX04 only: the packets ended before 64000 pixels; the rest is untouched
  kWrongType,   // wrong magic, or a WUX03 run table that is not a valid one
  kNoMemory,    // the WUX03 run table did not get its block
  kTruncated,   // the file ended inside the magic, D, the palette, WUX01 pixels or a WUX03 read
};

struct WuxDecoded {
  WuxStatus status = WuxStatus::kOk;
  std::uint32_t bytes_used = 0;  // bytes of the file the picture took; anything after is not part of it
  std::uint32_t runs = 0;        // WUX03 table entries, or WUX04 run packets
  std::uint32_t pixels = 0;      // pixels produced: 64000 unless the decoding stopped early
};

// Each decoder reads the file from its first byte: magic, palette into
// `palette`, pixels into `pixels` (64000 bytes).
WuxDecoded DecodeWux01(WuxSource& source, Palette& palette, std::uint8_t* pixels);
// The run table is accepted only if it is not empty, a whole number of
// 4-byte entries, and its runs lie inside the picture in screen order
// without overlapping (start + length <= next start); otherwise kWrongType.
WuxDecoded DecodeWux03(WuxSource& source, Palette& palette, std::uint8_t* pixels);
// Through one 4096-byte buffer; a stream that ends before 64000 pixels stops
// there (kEndedEarly), and a run whose colour byte is missing writes nothing.
WuxDecoded DecodeWux04(WuxSource& source, Palette& palette, std::uint8_t* pixels);
WuxDecoded DecodeWux(WuxVariant variant, WuxSource& source, Palette& palette, std::uint8_t* pixels);

// A WuxSource over bytes in memory; the table comes from the ordinary heap.
class WuxMemorySource : public WuxSource {
 public:
  WuxMemorySource(const std::uint8_t* data, std::uint32_t size) : data_(data), size_(size) {}
  bool Read(void* into, std::uint32_t bytes) override;
  std::uint32_t ReadSome(void* into, std::uint32_t bytes) override;
  void* TakeTable(std::uint32_t bytes) override;
  void GiveTable(void* block, std::uint32_t bytes) override;
  std::uint32_t position() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::uint32_t size_;
  std::uint32_t pos_ = 0;
};

}  // namespace graphics
