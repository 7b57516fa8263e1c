// Build-time tool: turns a PSF1 or PSF2 console font (plain or gzip-compressed)
// into a C++ source holding 256 8x16 glyphs in code page 437 order, so the
// emulated VGA text mode can use a freely licensed font shipped by the distro.
//
// Usage: make_font8x16 <output.cpp> <font.psf[.gz]> [<supplementary fonts>...]
// Glyphs the first font lacks are looked up in the following ones, so a font
// subset that misses e.g. block elements can be completed from a sibling.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "hosts/picture/output_file.h"

namespace {

struct Cp437Entry {
  char32_t primary;
  // Look-alike tried when the font lacks `primary` (fonts often carry only one
  // of two near-identical glyphs, e.g. micro sign vs. Greek mu). 0 = none.
  char32_t alternative;
};

// Code page 437 to Unicode, graphic interpretation of 0x01-0x1F and 0x7F as
// the VGA ROM font draws them. Code 0 is blank on real hardware, hence the
// space alternative.
constexpr Cp437Entry kCp437[256] = {
    // 0x00
    {0x0000, 0x0020}, {0x263A, 0}, {0x263B, 0}, {0x2665, 0},
    {0x2666, 0}, {0x2663, 0}, {0x2660, 0}, {0x2022, 0x2219},
    {0x25D8, 0}, {0x25CB, 0}, {0x25D9, 0}, {0x2642, 0},
    {0x2640, 0}, {0x266A, 0}, {0x266B, 0}, {0x263C, 0x00A4},
    // 0x10
    {0x25BA, 0x25B6}, {0x25C4, 0x25C0}, {0x2195, 0}, {0x203C, 0},
    {0x00B6, 0}, {0x00A7, 0}, {0x25AC, 0}, {0x21A8, 0},
    {0x2191, 0}, {0x2193, 0}, {0x2192, 0}, {0x2190, 0},
    {0x221F, 0x2514}, {0x2194, 0}, {0x25B2, 0}, {0x25BC, 0},
    // 0x20-0x7E: ASCII maps to itself.
    {0x20, 0}, {0x21, 0}, {0x22, 0}, {0x23, 0}, {0x24, 0}, {0x25, 0},
    {0x26, 0}, {0x27, 0}, {0x28, 0}, {0x29, 0}, {0x2A, 0}, {0x2B, 0},
    {0x2C, 0}, {0x2D, 0}, {0x2E, 0}, {0x2F, 0}, {0x30, 0}, {0x31, 0},
    {0x32, 0}, {0x33, 0}, {0x34, 0}, {0x35, 0}, {0x36, 0}, {0x37, 0},
    {0x38, 0}, {0x39, 0}, {0x3A, 0}, {0x3B, 0}, {0x3C, 0}, {0x3D, 0},
    {0x3E, 0}, {0x3F, 0}, {0x40, 0}, {0x41, 0}, {0x42, 0}, {0x43, 0},
    {0x44, 0}, {0x45, 0}, {0x46, 0}, {0x47, 0}, {0x48, 0}, {0x49, 0},
    {0x4A, 0}, {0x4B, 0}, {0x4C, 0}, {0x4D, 0}, {0x4E, 0}, {0x4F, 0},
    {0x50, 0}, {0x51, 0}, {0x52, 0}, {0x53, 0}, {0x54, 0}, {0x55, 0},
    {0x56, 0}, {0x57, 0}, {0x58, 0}, {0x59, 0}, {0x5A, 0}, {0x5B, 0},
    {0x5C, 0}, {0x5D, 0}, {0x5E, 0}, {0x5F, 0}, {0x60, 0}, {0x61, 0},
    {0x62, 0}, {0x63, 0}, {0x64, 0}, {0x65, 0}, {0x66, 0}, {0x67, 0},
    {0x68, 0}, {0x69, 0}, {0x6A, 0}, {0x6B, 0}, {0x6C, 0}, {0x6D, 0},
    {0x6E, 0}, {0x6F, 0}, {0x70, 0}, {0x71, 0}, {0x72, 0}, {0x73, 0},
    {0x74, 0}, {0x75, 0}, {0x76, 0}, {0x77, 0}, {0x78, 0}, {0x79, 0},
    {0x7A, 0}, {0x7B, 0}, {0x7C, 0}, {0x7D, 0}, {0x7E, 0},
    {0x2302, 0},
    // 0x80
    {0x00C7, 0}, {0x00FC, 0}, {0x00E9, 0}, {0x00E2, 0},
    {0x00E4, 0}, {0x00E0, 0}, {0x00E5, 0}, {0x00E7, 0},
    {0x00EA, 0}, {0x00EB, 0}, {0x00E8, 0}, {0x00EF, 0},
    {0x00EE, 0}, {0x00EC, 0}, {0x00C4, 0}, {0x00C5, 0},
    // 0x90
    {0x00C9, 0}, {0x00E6, 0}, {0x00C6, 0}, {0x00F4, 0},
    {0x00F6, 0}, {0x00F2, 0}, {0x00FB, 0}, {0x00F9, 0},
    {0x00FF, 0}, {0x00D6, 0}, {0x00DC, 0}, {0x00A2, 0},
    {0x00A3, 0}, {0x00A5, 0}, {0x20A7, 0}, {0x0192, 0},
    // 0xA0
    {0x00E1, 0}, {0x00ED, 0}, {0x00F3, 0}, {0x00FA, 0},
    {0x00F1, 0}, {0x00D1, 0}, {0x00AA, 0}, {0x00BA, 0},
    {0x00BF, 0}, {0x2310, 0}, {0x00AC, 0}, {0x00BD, 0},
    {0x00BC, 0}, {0x00A1, 0}, {0x00AB, 0}, {0x00BB, 0},
    // 0xB0
    {0x2591, 0}, {0x2592, 0}, {0x2593, 0}, {0x2502, 0},
    {0x2524, 0}, {0x2561, 0}, {0x2562, 0}, {0x2556, 0},
    {0x2555, 0}, {0x2563, 0}, {0x2551, 0}, {0x2557, 0},
    {0x255D, 0}, {0x255C, 0}, {0x255B, 0}, {0x2510, 0},
    // 0xC0
    {0x2514, 0}, {0x2534, 0}, {0x252C, 0}, {0x251C, 0},
    {0x2500, 0}, {0x253C, 0}, {0x255E, 0}, {0x255F, 0},
    {0x255A, 0}, {0x2554, 0}, {0x2569, 0}, {0x2566, 0},
    {0x2560, 0}, {0x2550, 0}, {0x256C, 0}, {0x2567, 0},
    // 0xD0
    {0x2568, 0}, {0x2564, 0}, {0x2565, 0}, {0x2559, 0},
    {0x2558, 0}, {0x2552, 0}, {0x2553, 0}, {0x256B, 0},
    {0x256A, 0}, {0x2518, 0}, {0x250C, 0}, {0x2588, 0},
    {0x2584, 0}, {0x258C, 0}, {0x2590, 0}, {0x2580, 0},
    // 0xE0
    {0x03B1, 0}, {0x00DF, 0x03B2}, {0x0393, 0}, {0x03C0, 0},
    {0x03A3, 0x2211}, {0x03C3, 0}, {0x00B5, 0x03BC}, {0x03C4, 0},
    {0x03A6, 0}, {0x0398, 0}, {0x03A9, 0x2126}, {0x03B4, 0},
    {0x221E, 0}, {0x03C6, 0x03D5}, {0x03B5, 0x2208}, {0x2229, 0},
    // 0xF0
    {0x2261, 0}, {0x00B1, 0}, {0x2265, 0}, {0x2264, 0},
    {0x2320, 0}, {0x2321, 0}, {0x00F7, 0}, {0x2248, 0},
    {0x00B0, 0}, {0x2219, 0x00B7}, {0x00B7, 0x2219}, {0x221A, 0},
    {0x207F, 0}, {0x00B2, 0}, {0x25A0, 0}, {0x00A0, 0x0020},
};

constexpr unsigned kRows = 16;

struct Font {
  unsigned glyph_count = 0;
  unsigned height = 0;
  unsigned bytes_per_glyph = 0;
  std::vector<uint8_t> glyphs;
  std::map<char32_t, unsigned> unicode;  // code point -> first glyph carrying it
};

bool Fail(const std::string& msg) {
  std::fprintf(stderr, "make_font8x16: %s\n", msg.c_str());
  return false;
}

// gzread passes uncompressed files through unchanged, so one path serves both.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out) {
  gzFile f = gzopen(path, "rb");
  if (!f) return Fail(std::string("cannot open ") + path);
  constexpr size_t kMaxSize = 16u << 20;  // far beyond any console font
  uint8_t buf[65536];
  for (;;) {
    int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      gzclose(f);
      return Fail(std::string("read error in ") + path);
    }
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
    if (out->size() > kMaxSize) {
      gzclose(f);
      return Fail(std::string("file too large: ") + path);
    }
  }
  gzclose(f);
  return true;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AddMapping(Font* font, char32_t cp, unsigned glyph) {
  font->unicode.emplace(cp, glyph);  // keeps the first glyph for duplicates
}

bool ParsePsf1(const std::vector<uint8_t>& d, Font* font) {
  const uint8_t mode = d[2];
  font->height = d[3];
  font->bytes_per_glyph = d[3];
  font->glyph_count = (mode & 0x01) ? 512 : 256;
  const size_t glyph_bytes = size_t(font->glyph_count) * font->bytes_per_glyph;
  if (d.size() < 4 + glyph_bytes) return Fail("PSF1 glyph data truncated");
  font->glyphs.assign(d.begin() + 4, d.begin() + 4 + std::ptrdiff_t(glyph_bytes));
  if (!(mode & 0x06)) return true;  // no unicode table

  // Per glyph: little-endian UCS-2 values, 0xFFFE starts multi-character
  // sequences (ignored here), 0xFFFF ends the glyph's entry.
  size_t pos = 4 + glyph_bytes;
  for (unsigned g = 0; g < font->glyph_count; ++g) {
    bool in_sequences = false;
    for (;;) {
      if (pos + 2 > d.size()) return Fail("PSF1 unicode table truncated");
      const unsigned v = d[pos] | unsigned(d[pos + 1]) << 8;
      pos += 2;
      if (v == 0xFFFF) break;
      if (v == 0xFFFE) {
        in_sequences = true;
        continue;
      }
      if (!in_sequences) AddMapping(font, v, g);
    }
  }
  return true;
}

// Decodes one UTF-8 character at d[*pos]; returns false on malformed input.
bool DecodeUtf8(const std::vector<uint8_t>& d, size_t* pos, char32_t* cp) {
  const uint8_t b0 = d[*pos];
  unsigned extra;
  char32_t value;
  if (b0 < 0x80) {
    extra = 0;
    value = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    value = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    value = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    value = b0 & 0x07;
  } else {
    return false;
  }
  if (*pos + 1 + extra > d.size()) return false;
  for (unsigned i = 1; i <= extra; ++i) {
    const uint8_t b = d[*pos + i];
    if ((b & 0xC0) != 0x80) return false;
    value = value << 6 | (b & 0x3F);
  }
  *pos += 1 + extra;
  *cp = value;
  return true;
}

bool ParsePsf2(const std::vector<uint8_t>& d, Font* font) {
  if (d.size() < 32) return Fail("PSF2 header truncated");
  const uint32_t header_size = Le32(&d[8]);
  const uint32_t flags = Le32(&d[12]);
  const uint32_t count = Le32(&d[16]);
  const uint32_t charsize = Le32(&d[20]);
  const uint32_t height = Le32(&d[24]);
  const uint32_t width = Le32(&d[28]);
  if (width == 0 || width > 8) return Fail("font is not 8 pixels wide");
  if (count == 0 || count > 65536 || charsize != height || header_size < 32)
    return Fail("PSF2 header is inconsistent");
  font->height = height;
  font->bytes_per_glyph = charsize;
  font->glyph_count = count;
  const uint64_t glyph_end = uint64_t(header_size) + uint64_t(count) * charsize;
  if (glyph_end > d.size()) return Fail("PSF2 glyph data truncated");
  font->glyphs.assign(d.begin() + header_size, d.begin() + std::ptrdiff_t(glyph_end));
  if (!(flags & 1)) return true;  // no unicode table

  // Per glyph: UTF-8 characters, 0xFE starts sequences (ignored), 0xFF ends.
  size_t pos = size_t(glyph_end);
  for (unsigned g = 0; g < count; ++g) {
    bool in_sequences = false;
    for (;;) {
      if (pos >= d.size()) return Fail("PSF2 unicode table truncated");
      const uint8_t b = d[pos];
      if (b == 0xFF) {
        ++pos;
        break;
      }
      if (b == 0xFE) {
        ++pos;
        in_sequences = true;
        continue;
      }
      char32_t cp;
      if (!DecodeUtf8(d, &pos, &cp)) return Fail("PSF2 unicode table has bad UTF-8");
      if (!in_sequences) AddMapping(font, cp, g);
    }
  }
  return true;
}

bool ParseFont(const std::vector<uint8_t>& d, Font* font) {
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) return ParsePsf1(d, font);
  if (d.size() >= 4 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86)
    return ParsePsf2(d, font);
  return Fail("not a PSF1 or PSF2 font");
}

std::string Basename(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Finds the glyph for one CP437 code: by code point (then its look-alike) in
// each font in turn, else the primary font's glyph at that index. Returns
// false when even that is absent, leaving the glyph blank.
bool PickGlyph(const std::vector<Font>& fonts, unsigned code, const uint8_t** rows) {
  const Cp437Entry& e = kCp437[code];
  for (const char32_t cp : {e.primary, e.alternative}) {
    if (cp == 0 && code != 0) continue;
    for (const Font& font : fonts) {
      auto it = font.unicode.find(cp);
      if (it != font.unicode.end()) {
        *rows = &font.glyphs[size_t(it->second) * font.bytes_per_glyph];
        return true;
      }
    }
  }
  const Font& primary = fonts.front();
  if (code >= primary.glyph_count) return false;
  // Index order is only a guess when the font has a unicode table, so say so.
  if (!primary.unicode.empty())
    std::fprintf(stderr, "make_font8x16: note: U+%04X (CP437 0x%02X) not in any font, using glyph %u\n",
                 unsigned(e.primary), code, code);
  *rows = &primary.glyphs[size_t(code) * primary.bytes_per_glyph];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: %s <output.cpp> <font.psf[.gz]> [<supplementary font.psf[.gz]>...]\n"
                 "Glyphs missing from the first font are taken from the following ones.\n",
                 argv[0]);
    return 2;
  }
  std::vector<Font> fonts;
  for (int i = 2; i < argc; ++i) {
    std::vector<uint8_t> data;
    Font font;
    if (!ReadWholeFile(argv[i], &data)) return 1;
    if (!ParseFont(data, &font)) {
      Fail(std::string("cannot use ") + argv[i]);
      return 1;
    }
    if (font.height != kRows) {
      Fail(std::string(argv[i]) + ": font height is " + std::to_string(font.height) + ", need " +
           std::to_string(kRows));
      return 1;
    }
    fonts.push_back(std::move(font));
  }

  unsigned char table[256][kRows] = {};
  for (unsigned code = 0; code < 256; ++code) {
    const uint8_t* rows = nullptr;
    if (PickGlyph(fonts, code, &rows))
      for (unsigned row = 0; row < kRows; ++row) table[code][row] = rows[row];
  }

  const std::string out_path = argv[1];
  // The table appears whole or the old one stays: a build never sees half a source.
  hosts::OutputFile out_file;
  std::string error;
  if (!out_file.Open(out_path, &error)) {
    Fail(error);
    return 1;
  }
  FILE* out = out_file.stream();
  std::string sources;
  for (int i = 2; i < argc; ++i) sources += (i > 2 ? ", " : "") + Basename(argv[i]);
  std::fprintf(out,
               "// Generated by make_font8x16 from %s. Do not edit.\n"
               "// Glyph licence: see LICENSES/ in the source tree.\n\n"
               "#include \"assets/font/font8x16.h\"\n\n"
               "const unsigned char kFont8x16[256][16] = {\n",
               sources.c_str());
  for (unsigned code = 0; code < 256; ++code) {
    std::fprintf(out, "    {");
    for (unsigned row = 0; row < kRows; ++row)
      std::fprintf(out, "0x%02X%s", table[code][row], row + 1 < kRows ? ", " : "");
    std::fprintf(out, "},  // 0x%02X U+%04X\n", code, unsigned(kCp437[code].primary));
  }
  std::fprintf(out, "};\n");
  if (!out_file.Commit(&error)) {
    Fail(error);
    return 1;
  }
  return 0;
}
