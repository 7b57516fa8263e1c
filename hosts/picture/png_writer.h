#pragma once

// PNG files through libpng: frame dumps (--frames), screenshots and wux.
// Output is deterministic (no time or text chunks), so identical frames give
// byte-identical files. The reader takes untrusted files: it caps their size
// and turns every fault into an error message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace png {

// Writes an 8-bit indexed PNG. palette6: 256 entries of r,g,b 0..63 each (768 bytes),
// scaled to 8 bits as (c*255+31)/63. Returns false (and sets err) on I/O failure.
bool WriteIndexed(const std::string& path, int width, int height, const uint8_t* pixels, const uint8_t* palette6,
                  std::string* err);

// Same, but into a memory buffer (for tests and byte-identity checks). Returns an
// empty vector if the dimensions are not positive or a pointer is null.
std::vector<uint8_t> EncodeIndexed(int width, int height, const uint8_t* pixels, const uint8_t* palette6);

// RGB 8-bit truecolour PNG (for aspect-corrected screenshots). rgb holds
// width*height pixels of r,g,b bytes, rows top to bottom.
bool WriteRgb(const std::string& path, int width, int height, const uint8_t* rgb, std::string* err);

// Same, but into a memory buffer. Empty on invalid arguments.
std::vector<uint8_t> EncodeRgb(int width, int height, const uint8_t* rgb);

// Reads an 8-bit indexed PNG (colour type 3, bit depth 8, no interlace): fills
// width/height/pixels and palette8 (256*3, entries absent from PLTE zero).
// Returns false with err on anything else, including malformed files.
bool ReadIndexed(const std::string& path, int* width, int* height, std::vector<uint8_t>* pixels,
                 std::vector<uint8_t>* palette8, std::string* err);

// Same, from a memory buffer.
bool DecodeIndexed(const uint8_t* data, size_t size, int* width, int* height, std::vector<uint8_t>* pixels,
                   std::vector<uint8_t>* palette8, std::string* err);

}  // namespace png
