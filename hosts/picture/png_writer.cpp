#include "hosts/picture/png_writer.h"

#include "hosts/picture/output_file.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// libpng reports errors by longjmp. Every libpng call that can fail is made
// from the *Png functions below, which hold no C++ objects, so a jump out of
// them skips no destructor; the callers own the buffers and the structs.

namespace png {
namespace {

// Frames are written continuously while a show runs (--frames): the fastest
// zlib level keeps the writer ahead of the emulation; files grow a little.
constexpr int kCompressionLevel = 1;

// Caps on what the reader accepts, so a hostile file cannot make it
// allocate unbounded memory. Far above any frame this program produces.
constexpr png_uint_32 kMaxSide = 1u << 14;        // pixels per row or column
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;  // width * height
constexpr png_alloc_size_t kMaxChunkBytes = 1u << 20;  // one ancillary chunk held in memory
constexpr png_uint_32 kMaxAncillaryChunks = 256;
constexpr size_t kMaxFileSize = size_t(1) << 29;

void SetErr(std::string* err, const std::string& msg) {
  if (err) *err = msg;
}

// Where libpng's error text lands; the error ptr of every png struct here.
// libpng often names the cause in a warning just before a general error
// ("Image width is zero in IHDR", then "Invalid IHDR data"), so the last
// warning goes into the message too.
struct ErrorText {
  char warning[128] = "";
  char text[256] = "unknown libpng error";
};

[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  if (error->warning[0])
    std::snprintf(error->text, sizeof error->text, "%s (%s)", message, error->warning);
  else
    std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->warning, sizeof error->warning, "%s", message);
}

// Owns a read or write struct and its info struct.
class PngStructs {
 public:
  explicit PngStructs(bool reading, ErrorText* error) : reading_(reading) {
    png_ = reading ? png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning)
                   : png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnError, OnWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~PngStructs() {
    if (reading_)
      png_destroy_read_struct(&png_, &info_, nullptr);
    else
      png_destroy_write_struct(&png_, &info_);
  }
  PngStructs(const PngStructs&) = delete;
  PngStructs& operator=(const PngStructs&) = delete;

  bool ok() const { return png_ && info_; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  bool reading_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// ---- writing ----

struct ImageToWrite {
  png_uint_32 width, height;
  int colour_type;  // PNG_COLOR_TYPE_PALETTE or PNG_COLOR_TYPE_RGB
  size_t row_bytes;
  const uint8_t* rows;
  const png_color* palette;  // 256 entries for an indexed image, else null
};

bool Append(std::vector<uint8_t>* out, const uint8_t* data, size_t len) noexcept {
  try {
    out->insert(out->end(), data, data + len);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void OnWrite(png_structp png, png_bytep data, size_t len) {
  if (!Append(static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png)), data, len)) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

bool WritePng(png_structp png, png_infop info, const ImageToWrite& image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, image.width, image.height, 8, image.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.palette) {
    png_set_PLTE(png, info, image.palette, 256);
    // Row filters do not suit palette indices; truecolour keeps libpng's choice.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_set_compression_level(png, kCompressionLevel);
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < image.height; ++y) png_write_row(png, image.rows + size_t(y) * image.row_bytes);
  png_write_end(png, nullptr);
  return true;
}

std::vector<uint8_t> Encode(const ImageToWrite& image) {
  ErrorText error;
  PngStructs s(false, &error);
  if (!s.ok()) return {};
  std::vector<uint8_t> out;
  out.reserve(image.row_bytes * image.height / 4 + 1024);
  png_set_write_fn(s.png(), &out, OnWrite, OnFlush);
  if (!WritePng(s.png(), s.info(), image)) return {};
  return out;
}

// Rejects sizes a PNG cannot hold or whose rows would not fit comfortably in memory.
bool ValidSize(int width, int height, size_t bytes_per_pixel) {
  if (width <= 0 || height <= 0) return false;
  return (uint64_t(width) * bytes_per_pixel + 1) * uint64_t(height) < (uint64_t(1) << 40);
}

// Whole or not at all: a failed write leaves an existing file as it was, and
// a device or FIFO named as the output is only written to.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* err) {
  hosts::OutputFile file;
  if (!file.Open(path, err)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
    const int saved_errno = errno;
    SetErr(err, "error writing " + path + ": " + std::strerror(saved_errno));
    return false;
  }
  return file.Commit(err);
}

// ---- reading ----

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void OnRead(png_structp png, png_bytep out, size_t len) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (len > in->size - in->pos) png_error(png, "the file is truncated");
  std::memcpy(out, in->data + in->pos, len);
  in->pos += len;
}

struct Header {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
};

bool ReadHeaderPng(png_structp png, png_infop info, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->bit_depth, &header->colour_type,
               &header->interlace, nullptr, nullptr);
  return true;
}

// pixels: width*height bytes; palette8: 768 bytes, zero beyond the PLTE's entries.
bool ReadPixelsPng(png_structp png, png_infop info, const Header& header, uint8_t* pixels, uint8_t* palette8) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_colorp plte = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &plte, &entries) & PNG_INFO_PLTE) {
    for (int i = 0; i < entries && i < 256; ++i) {
      palette8[3 * i] = plte[i].red;
      palette8[3 * i + 1] = plte[i].green;
      palette8[3 * i + 2] = plte[i].blue;
    }
  }
  png_start_read_image(png);
  for (png_uint_32 y = 0; y < header.height; ++y) png_read_row(png, pixels + size_t(y) * header.width, nullptr);
  png_read_end(png, nullptr);  // checks the rest of the file up to IEND
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeIndexed(int width, int height, const uint8_t* pixels, const uint8_t* palette6) {
  if (!pixels || !palette6 || !ValidSize(width, height, 1)) return {};
  png_color plte[256];
  for (int i = 0; i < 256; ++i) {
    // The VGA DAC only uses the low six bits of each component.
    auto scale = [](uint8_t c) { return png_byte(((c & 0x3F) * 255 + 31) / 63); };
    plte[i] = {scale(palette6[3 * i]), scale(palette6[3 * i + 1]), scale(palette6[3 * i + 2])};
  }
  return Encode({png_uint_32(width), png_uint_32(height), PNG_COLOR_TYPE_PALETTE, size_t(width), pixels, plte});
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
  return Encode({png_uint_32(width), png_uint_32(height), PNG_COLOR_TYPE_RGB, size_t(width) * 3, rgb, nullptr});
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
  if (!width || !height || !pixels || !palette8) {
    SetErr(err, "null output argument");
    return false;
  }
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    SetErr(err, "not a PNG file");
    return false;
  }
  ErrorText error;
  PngStructs s(true, &error);
  if (!s.ok()) {
    SetErr(err, "out of memory");
    return false;
  }
  png_structp png = s.png();
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_cache_max(png, kMaxAncillaryChunks);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  // Only the header, palette and pixels matter here: every other chunk is
  // skipped unread (an unknown critical one still fails the file), and what
  // libpng would merely warn about in those fails it.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_benign_errors(png, 0);
  // Indices past the PLTE read as its zeroed entries, not as an error.
  png_set_check_for_invalid_index(png, 0);
  MemoryInput input{data, size, 0};
  png_set_read_fn(png, &input, OnRead);

  Header header;
  if (!ReadHeaderPng(png, s.info(), &header)) {
    SetErr(err, error.text);
    return false;
  }
  if (uint64_t(header.width) * header.height > kMaxPixels) {
    SetErr(err, "image too large");
    return false;
  }
  if (header.bit_depth != 8 || header.colour_type != PNG_COLOR_TYPE_PALETTE || header.interlace != PNG_INTERLACE_NONE) {
    SetErr(err, "unsupported PNG: need 8-bit indexed colour without interlace");
    return false;
  }
  std::vector<uint8_t> out(size_t(header.width) * header.height);
  std::vector<uint8_t> palette(768, 0);
  if (!ReadPixelsPng(png, s.info(), header, out.data(), palette.data())) {
    SetErr(err, error.text);
    return false;
  }
  *width = int(header.width);
  *height = int(header.height);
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
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > kMaxFileSize) {
      std::fclose(f);
      SetErr(err, path + ": file too large");
      return false;
    }
  }
  const bool read_error = std::ferror(f) != 0;
  std::fclose(f);
  if (read_error) {
    SetErr(err, "error reading " + path);
    return false;
  }
  std::string why;
  if (!DecodeIndexed(bytes.data(), bytes.size(), width, height, pixels, palette8, &why)) {
    SetErr(err, path + ": " + why);
    return false;
  }
  return true;
}

}  // namespace png
