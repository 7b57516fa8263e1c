// wux: inspect and convert the show's WUX picture files. Decoding goes
// through the same core as the programs' readers; where a program would end
// with a message, the tool reports the fault and exits with code 1.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assets/common/wux_writer.h"
#include "graphics/wux_decode.h"
#include "hosts/picture/output_file.h"
#include "hosts/picture/png_writer.h"
#include "tools/png_picture.h"

namespace {

constexpr int kOk = 0;
constexpr int kBadFile = 1;
constexpr int kBadUsage = 2;
// The limit is 16777216 bytes. It is checked after each chunk, so no more than this plus one 64
// KiB chunk is ever held in memory.
constexpr std::size_t kMaxInputBytes = 16u << 20;  // far beyond any picture: 64773 bytes at most are read

const char kUsage[] =
    "usage: wux info FILE\n"
    "       wux decode FILE OUT.png\n"
    "       wux encode IN.png OUT.WUX --variant 01|03|04\n"
    "\n"
    "  info    variant, sizes, palette entries and colours used of a WUX picture\n"
    "  decode  write the picture as an 8-bit indexed PNG with its palette\n"
    "          (components 0..63 scaled to 0..255 as (c*255+31)/63)\n"
    "  encode  write a 320x200 indexed PNG as the smallest WUX file of the variant;\n"
    "          every palette component must be such a scaled 0..63 value\n"
    "\n"
    "exit codes: 0 done, 1 bad or unreadable file, 2 bad usage\n";

// Prints the reason, then the whole usage text, to stderr. It returns 2 so that main can return
// the result directly.
int Usage(const std::string& why) {
  std::fprintf(stderr, "wux: %s\n%s", why.c_str(), kUsage);
  return kBadUsage;
}

// Prints only the message and returns 1, the code for a bad or unreadable file.
int FileError(const std::string& message) {
  std::fprintf(stderr, "wux: %s\n", message.c_str());
  return kBadFile;
}

// Appends to *out rather than replacing it. On failure *error is set and *out may already hold
// part of the file. An empty file succeeds with nothing appended.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* out, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  std::uint8_t buffer[65536];
  std::size_t n;
  // fread returns 0 at both end of file and read error; ferror below tells the two apart.
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    out->insert(out->end(), buffer, buffer + n);
    if (out->size() > kMaxInputBytes) {
      std::fclose(f);
      *error = path + ": file too large for a picture";
      return false;
    }
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) *error = "error reading " + path;
  return !failed;
}

// A failed write leaves what `path` held as it was, and never removes it.
bool WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  hosts::OutputFile file;
  if (!file.Open(path, error)) return false;
  // A short write returns before Commit, so the output is never committed.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
    *error = "error writing " + path + ": " + std::strerror(errno);
    return false;
  }
  return file.Commit(error);
}

// Everything one decode produces. The palette starts all zero and the pixels start all colour 0,
// so a picture whose packets end early still has defined pixels past the decoded count.
struct Loaded {
  graphics::WuxVariant variant;
  graphics::Palette palette{};
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(graphics::kFrameBytes);  // 0 where nothing was decoded
  graphics::WuxDecoded decoded;
  std::size_t file_bytes = 0;
};

// Decodes `path`; false with the reason in *error when a program's reader
// would refuse the file.
bool Load(const std::string& path, Loaded* out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWhole(path, &bytes, error)) return false;
  out->file_bytes = bytes.size();
  // Fewer than five bytes cannot hold WUX01, WUX03 or WUX04, so WuxVariantOf is only reached with
  // the whole magic present.
  if (bytes.size() < 5) {
    *error = path + ": the file ends inside the magic (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  if (!graphics::WuxVariantOf(bytes.data(), &out->variant)) {
    *error = path + ": not a WUX picture (the magic is none of WUX01, WUX03, WUX04)";
    return false;
  }
  // The cast cannot lose bits, because ReadWhole refuses anything much beyond 16 MiB.
  graphics::WuxMemorySource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  out->decoded = graphics::DecodeWux(out->variant, source, out->palette, out->pixels.data());
  const std::string kind = graphics::WuxMagic(out->variant);
  // Of the statuses, only kEndedEarly is a warning that still loads. Every other non-kOk status
  // turns into a file error.
  switch (out->decoded.status) {
    case graphics::WuxStatus::kOk:
      return true;
    case graphics::WuxStatus::kEndedEarly:
      std::fprintf(stderr,
                   "wux: warning: %s: the packets end after %u of 64000 pixels; the readers keep what was "
                   "decoded and leave the rest of the screen as it was (colour 0 here)\n",
                   path.c_str(), out->decoded.pixels);
      return true;
    case graphics::WuxStatus::kWrongType:
      *error = path + ": the " + kind +
               " run table is not valid (empty, not whole 4-byte entries, out of order, overlapping or "
               "outside the picture)";
      return false;
    case graphics::WuxStatus::kNoMemory:
      *error = path + ": no memory for the " + kind + " run table";
      return false;
    case graphics::WuxStatus::kTruncated:
      *error = path + ": the file ends too early (" + std::to_string(bytes.size()) + " bytes; the " + kind +
               " reader needs more)";
      return false;
  }
  // Reached only if the status holds a value outside the named cases.
  return false;
}

int Info(const std::string& path) {
  Loaded p;
  std::string error;
  if (!Load(path, &p, &error)) return FileError(error);
  const graphics::WuxDecoded& d = p.decoded;
  std::printf("%s: %s, 320x200\n", path.c_str(), graphics::WuxMagic(p.variant));
  // The bytes after bytes_used are never read by the decoder. For example, a 2000-byte file with
  // 1900 bytes used reports 100 after it.
  std::printf("file: %zu bytes, picture %u bytes, %zu after it (not read)\n", p.file_bytes, d.bytes_used,
              p.file_bytes - d.bytes_used);
  if (p.variant == graphics::WuxVariant::k03) {
    // The data stream is what remains after 775 leading bytes and 4 bytes per run. For example, 10
    // runs with 2000 bytes used gives a 40-byte table and 2000 - 775 - 40 = 1185.
    std::printf("runs: %u (table %u bytes), data stream %u bytes\n", d.runs, 4 * d.runs,
                d.bytes_used - 775 - 4 * d.runs);
  } else if (p.variant == graphics::WuxVariant::k04) {
    // The packets are everything after the first 773 bytes used.
    std::printf("packets: %u bytes, %u runs; %u of 64000 pixels decoded\n", d.bytes_used - 773, d.runs, d.pixels);
  }
  // An entry counts as set when any of its three components is non-zero. highest_set stays -1 when
  // the whole palette is black.
  int set = 0, highest_set = -1;
  for (int e = 0; e < 256; ++e) {
    if (p.palette[3 * e] | p.palette[3 * e + 1] | p.palette[3 * e + 2]) {
      ++set;
      highest_set = e;
    }
  }
  int max_component = 0;
  for (std::uint8_t c : p.palette) max_component = c > max_component ? c : max_component;
  std::printf("palette entries used: %d not black, highest %d; components up to %d%s\n", set, highest_set,
              max_component, max_component > 63 ? " (above 63: not a VGA palette)" : "");
  bool used[256] = {};
  // Only the decoded pixels are scanned, so the colour-0 fill after an early end is not counted.
  // With no pixels decoded it prints 0 colours and indices -1..-1.
  for (std::uint32_t i = 0; i < d.pixels; ++i) used[p.pixels[i]] = true;
  int colours = 0, lowest = -1, highest = -1;
  for (int c = 0; c < 256; ++c) {
    if (!used[c]) continue;
    ++colours;
    if (lowest < 0) lowest = c;
    highest = c;
  }
  std::printf("colours used: %d, indices %d..%d\n", colours, lowest, highest);
  return kOk;
}

int Decode(const std::string& path, const std::string& out) {
  Loaded p;
  std::string error;
  if (!Load(path, &p, &error)) return FileError(error);
  // Only components 0..63 are accepted, so every one can be scaled. For example, 63 gives
  // (16065+31)/63 = 255 and 32 gives 8191/63 = 130.
  for (std::uint8_t c : p.palette)
    if (c > 63) return FileError(path + ": palette components above 63 cannot be scaled to a PNG palette");
  if (!png::WriteIndexed(out, 320, 200, p.pixels.data(), p.palette.data(), &error)) return FileError(error);
  return kOk;
}

int Encode(const std::string& in, const std::string& out, wux::Variant variant) {
  png_picture::Picture read;
  std::string error;
  if (!png_picture::Read(in, &read, &error)) return FileError(error);
  wux::Picture picture;
  picture.palette = read.palette;
  // The pixels are moved out of `read`; only `picture` holds them afterwards.
  picture.pixels = std::move(read.pixels);
  const std::vector<std::uint8_t> bytes = wux::Encode(picture, variant);

  // The file must read back as the picture, through the readers' own code.
  Loaded check;
  graphics::WuxMemorySource source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  // Maps the writer's variant to the reader's. Anything other than 01 or 03 is read as 04.
  const graphics::WuxVariant as = variant == wux::Variant::k01   ? graphics::WuxVariant::k01
                                  : variant == wux::Variant::k03 ? graphics::WuxVariant::k03
                                                                 : graphics::WuxVariant::k04;
  check.decoded = graphics::DecodeWux(as, source, check.palette, check.pixels.data());
  // The status must be kOk, every pixel must match and all palette bytes must match. Only then is
  // the output written, so a mismatch leaves OUT.WUX untouched.
  if (check.decoded.status != graphics::WuxStatus::kOk || check.pixels != picture.pixels ||
      !std::equal(check.palette.begin(), check.palette.end(), picture.palette.begin()))
    return FileError("internal error: the encoded picture does not decode to " + in);

  if (!WriteWhole(out, bytes, &error)) return FileError(error);
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string variant_text;
  bool have_variant = false;
  // Options may appear anywhere among the arguments. They are handled in order, so an unknown
  // option before --help is reported instead of the help text.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return kOk;
    }
    if (a == "--variant") {
      if (i + 1 >= argc) return Usage("--variant needs 01, 03 or 04");
      // Takes the next argument as the value even when it begins with '-'. A repeated --variant
      // keeps the last value.
      variant_text = argv[++i];
      have_variant = true;
    } else if (a.rfind("--variant=", 0) == 0) {
      // 10 is the length of "--variant=", so "--variant=03" yields "03".
      variant_text = a.substr(10);
      have_variant = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Usage("unknown option " + a);
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return Usage("no command given");
  const std::string& command = args[0];
  // Any use of --variant, even an invalid value, is refused for info and decode before the
  // command's own checks.
  if (command != "encode" && have_variant) return Usage("--variant belongs to encode");
  if (command == "info") {
    if (args.size() != 2) return Usage("info takes one FILE");
    return Info(args[1]);
  }
  if (command == "decode") {
    if (args.size() != 3) return Usage("decode takes FILE and OUT.png");
    return Decode(args[1], args[2]);
  }
  if (command == "encode") {
    if (args.size() != 3) return Usage("encode takes IN.png and OUT.WUX");
    if (!have_variant) return Usage("encode needs --variant 01|03|04");
    wux::Variant variant;
    // Only the exact texts 01, 03 and 04 are accepted; "1" or "3" are usage errors.
    if (variant_text == "01") {
      variant = wux::Variant::k01;
    } else if (variant_text == "03") {
      variant = wux::Variant::k03;
    } else if (variant_text == "04") {
      variant = wux::Variant::k04;
    } else {
      return Usage("--variant is 01, 03 or 04, not " + variant_text);
    }
    return Encode(args[1], args[2], variant);
  }
  return Usage("unknown command " + command);
}
