/*
 * Tests the PNG codec and the file output beneath it. Indexed pictures carry a 6-bit palette that
 * the encoder widens to 8 bits; round trips through memory and through files check that, and
 * repeated encodes must give identical bytes. OutputFile must replace a regular file whole on
 * Commit and leave it untouched when given up or when a write fails, write into character devices
 * and FIFOs without replacing them, keep symbolic links and modes, and refuse directories, sockets
 * and missing folders in one line. The reader gets hand-built PNGs, each broken in one way behind
 * valid CRCs, plus truncations and seeded random damage, and must refuse them or return a
 * consistent picture.
 */
#include "hosts/picture/output_file.h"
#include "hosts/picture/png_writer.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/small_disk.h"

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// palette6 holds 768 values, 256 RGB triples of 6-bit channels (0..63).
struct Image {
  int w, h;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette6;
};

// Odd sizes so row padding or stride mistakes show up.
Image TestImage() {
  Image img{37, 23, {}, std::vector<uint8_t>(768)};
  for (int y = 0; y < img.h; ++y)
    for (int x = 0; x < img.w; ++x) img.pixels.push_back(uint8_t(x * 7 + y * 13));
  for (int i = 0; i < 768; ++i) img.palette6[size_t(i)] = uint8_t((i * 5) % 64);
  // The first entry is set to 0, 1 and 63, so the widening to 8 bits can be checked at 0, at its
  // smallest step and at full scale.
  img.palette6[0] = 0;
  img.palette6[1] = 1;
  img.palette6[2] = 63;
  return img;
}

bool Decode(const std::vector<uint8_t>& png, int* w, int* h, std::vector<uint8_t>* px, std::vector<uint8_t>* pal,
            std::string* err) {
  // Passes the buffer's data and size to the reader.
  return png::DecodeIndexed(png.data(), png.size(), w, h, px, pal, err);
}

TEST(PngWriter, IndexedRoundTripScalesPalette) {
  const Image img = TestImage();
  const std::vector<uint8_t> png = png::EncodeIndexed(img.w, img.h, img.pixels.data(), img.palette6.data());
  int w = 0, h = 0;
  std::vector<uint8_t> px, pal;
  std::string err;
  ASSERT_TRUE(Decode(png, &w, &h, &px, &pal, &err)) << err;
  EXPECT_EQ(w, img.w);
  EXPECT_EQ(h, img.h);
  EXPECT_EQ(px, img.pixels);
  ASSERT_EQ(pal.size(), 768u);
  EXPECT_EQ(pal[0], 0);
  // A 6-bit 1 becomes (1*255+31)/63 = 4.
  EXPECT_EQ(pal[1], 4);
  EXPECT_EQ(pal[2], 255);
  // Every entry is widened with rounding to nearest.
  for (size_t i = 0; i < 768; ++i) ASSERT_EQ(pal[i], (img.palette6[i] * 255 + 31) / 63) << "entry " << i;
}

TEST(PngWriter, FileRoundTripMatchesMemoryEncoding) {
  const Image img = TestImage();
  const testing_support::ScratchDir scratch;
  const std::string path = scratch / "indexed.png";
  std::string err;
  ASSERT_TRUE(png::WriteIndexed(path, img.w, img.h, img.pixels.data(), img.palette6.data(), &err)) << err;
  int w = 0, h = 0;
  std::vector<uint8_t> px, pal;
  ASSERT_TRUE(png::ReadIndexed(path, &w, &h, &px, &pal, &err)) << err;
  EXPECT_EQ(px, img.pixels);
  std::remove(path.c_str());

  // A folder that does not exist makes the write fail with a message in err.
  EXPECT_FALSE(png::WriteIndexed("/nonexistent-dir/x.png", img.w, img.h, img.pixels.data(), img.palette6.data(), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(png::ReadIndexed("/nonexistent-dir/x.png", &w, &h, &px, &pal, &err));
}

TEST(PngWriter, EncodingIsDeterministic) {
  const Image img = TestImage();
  const auto a = png::EncodeIndexed(img.w, img.h, img.pixels.data(), img.palette6.data());
  const auto b = png::EncodeIndexed(img.w, img.h, img.pixels.data(), img.palette6.data());
  EXPECT_EQ(a, b);

  // Three bytes per pixel.
  std::vector<uint8_t> rgb(size_t(img.w * img.h * 3));
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 31);
  EXPECT_EQ(png::EncodeRgb(img.w, img.h, rgb.data()), png::EncodeRgb(img.w, img.h, rgb.data()));
  // A zero width gives an empty encoding.
  EXPECT_TRUE(png::EncodeIndexed(0, 5, img.pixels.data(), img.palette6.data()).empty());
}

// ---- where the files go ----

namespace fs = std::filesystem;

// A frame-sized picture of noise: it does not compress, so its file is some 64 kB.
Image NoisyImage() {
  // The fixed seed makes the noise, and so the file, the same in every run.
  Image img{320, 200, std::vector<uint8_t>(320 * 200), std::vector<uint8_t>(768)};
  std::mt19937 rng(7);
  for (uint8_t& p : img.pixels) p = uint8_t(rng());
  for (size_t i = 0; i < 768; ++i) img.palette6[i] = uint8_t(i % 64);
  return img;
}

bool WriteImage(const std::string& path, const Image& img, std::string* err) {
  return png::WriteIndexed(path, img.w, img.h, img.pixels.data(), img.palette6.data(), err);
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A write that fails part-way leaves the file that was there byte for byte,
// and no temporary beside it.
TEST(PngWriter, AFailedWriteLeavesTheOldFileAsItWas) {
  const Image img = NoisyImage();
  const testing_support::ScratchDir scratch;
  struct Case {
    const char* name;
    fs::path dir;
    std::string reason;
    std::function<void()> before, after;
  };
  std::vector<Case> cases;
  // A file-size limit holds for root too. The signal it would raise is held off.
  const fs::path limited = fs::path(scratch.path()) / "limited";
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  // SIGXFSZ is ignored while the limit holds, so the write returns an error instead of ending the
  // test process; after() restores the old handler and limit.
  void (*old_handler)(int) = SIG_DFL;
  cases.push_back({"file size limit", limited, std::strerror(EFBIG),
                   [&] {
                     old_handler = signal(SIGXFSZ, SIG_IGN);
                     // The hard limit stays as it was so that after() can raise the soft limit
                     // back.
                     const rlimit limit{40000, old_limit.rlim_max};
                     setrlimit(RLIMIT_FSIZE, &limit);
                   },
                   [&] {
                     setrlimit(RLIMIT_FSIZE, &old_limit);
                     signal(SIGXFSZ, old_handler);
                   }});
  const fs::path small = fs::path(scratch.path()) / "small";
  const testing_support::SmallDisk disk(small);
  // The full-disk case runs only when SmallDisk could mount its small filesystem.
  if (disk.mounted()) cases.push_back({"full disk", small, std::strerror(ENOSPC), [] {}, [] {}});

  for (const Case& c : cases) {
    fs::create_directories(c.dir);
    const std::string path = (c.dir / "000001.png").string();
    // The old file is 30000 bytes, smaller than the 40000-byte limit, so it can be written before
    // the limit applies.
    const std::string old(30000, 'o');
    std::ofstream(path, std::ios::binary) << old;
    const std::vector<std::string> before = Names(c.dir);
    std::string err;
    c.before();
    const bool written = WriteImage(path, img, &err);
    c.after();
    EXPECT_FALSE(written) << c.name;
    // The error is one line naming the file and the system's reason.
    EXPECT_EQ(err.find('\n'), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(path), std::string::npos) << c.name << ": " << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.name << ": " << err;
    // The old file is unchanged byte for byte, and no temporary file is left beside it.
    EXPECT_TRUE(testing_support::ReadFile(path) == old) << c.name << ": the old file changed";
    EXPECT_EQ(Names(c.dir), before) << c.name;
  }
}

// A device named as the output is written to, never replaced or removed:
// one like /dev/full fails the write, one like /dev/null takes it.
TEST(PngWriter, ADeviceNamedAsTheOutputStaysInPlace) {
  // mknod of character devices needs root.
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  const Image img = TestImage();
  const testing_support::ScratchDir scratch;
  const struct {
    const char* name;
    dev_t device;
    bool written;
  } cases[] = {{"full", makedev(1, 7), false}, {"null", makedev(1, 3), true}};
  for (const auto& c : cases) {
    const std::string path = scratch / c.name;
    ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0644, c.device), 0) << std::strerror(errno);
    std::string err;
    EXPECT_EQ(WriteImage(path, img, &err), c.written) << c.name << ": " << err;
    if (!c.written) {
      // The error names the device and the system's text for ENOSPC.
      EXPECT_EQ(err, "error writing " + path + ": " + std::strerror(ENOSPC));
    }
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << c.name << ": " << std::strerror(errno);
    // The node is still a character device with the same device number, so it was not replaced by
    // a regular file.
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_rdev, c.device) << c.name;
  }
  // No other file was created in the folder.
  EXPECT_EQ(Names(scratch.path()), (std::vector<std::string>{"full", "null"}));
}

// A FIFO named as the output gets the file as a stream and stays a FIFO.
TEST(PngWriter, AFifoNamedAsTheOutputGetsTheWholeFile) {
  const Image img = NoisyImage();
  const testing_support::ScratchDir scratch;
  const std::string path = scratch / "frames.fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << std::strerror(errno);
  std::string got;
  // Opening a FIFO for writing blocks until a reader has it open, so the reader runs on its own
  // thread and collects everything written.
  std::thread reader([&] { got = testing_support::ReadFile(path); });
  std::string err;
  EXPECT_TRUE(WriteImage(path, img, &err)) << err;
  reader.join();
  const std::vector<uint8_t> want = png::EncodeIndexed(img.w, img.h, img.pixels.data(), img.palette6.data());
  EXPECT_EQ(got, std::string(want.begin(), want.end()));
  // The FIFO is still a FIFO, not a file renamed over it.
  EXPECT_TRUE(fs::is_fifo(path));
}

// The new file takes the old one's place whole: through a link the link
// stays, the old file's mode carries over, a new file gets fopen's mode, and
// an output given up before Commit leaves everything as it was.
TEST(OutputFile, ReplacesWholeThroughLinksKeepsModesAndLeavesNothingWhenGivenUp) {
  const testing_support::ScratchDir scratch;
  const fs::path dir = scratch.path();
  const std::string real = scratch / "real.png", link = scratch / "link.png", fresh = scratch / "new.png";
  std::ofstream(real) << "old";
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  fs::create_symlink("real.png", link);
  // Opens path, writes text and commits only when commit is set; otherwise out is destroyed
  // without Commit, giving the output up.
  auto write = [](const std::string& path, const std::string& text, bool commit) {
    hosts::OutputFile out;
    std::string err;
    EXPECT_TRUE(out.Open(path, &err)) << err;
    if (!out.stream()) return;
    std::fputs(text.c_str(), out.stream());
    if (commit) {
      EXPECT_TRUE(out.Commit(&err)) << err;
    }
  };

  // Giving up leaves the target as it was, with no temporary file left in the folder.
  write(link, "given up", false);
  EXPECT_EQ(testing_support::ReadFile(real), "old");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"link.png", "real.png"}));

  // Committing through the link replaces the file it points to: the link stays a link and the file
  // keeps its 0640 mode.
  write(link, "new", true);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(testing_support::ReadFile(real), "new");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));

  // umask can only be read by setting it, so it is set and put straight back.
  const mode_t mask = umask(022);
  umask(mask);
  write(fresh, "fresh", true);
  EXPECT_EQ(testing_support::ReadFile(fresh), "fresh");
  // A new file gets 0666 minus the umask, the mode fopen would give.
  EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0666 & ~mask));
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"link.png", "new.png", "real.png"}));
}

// What cannot be replaced by a file is refused before anything is written,
// in one line naming it and why.
TEST(OutputFile, RefusesWhatAFileCannotReplace) {
  const testing_support::ScratchDir scratch;
  const std::string folder = scratch / "folder.png";
  fs::create_directory(folder);
  const std::string socket_path = scratch / "socket.png";
  // Binding creates a socket node at socket_path.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  const struct {
    std::string path, reason;
  } cases[] = {
      {folder, std::strerror(EISDIR)},
      {socket_path, "it is not a regular file, character device or FIFO"},
      {scratch / "missing/x.png", std::strerror(ENOENT)},
  };
  for (const auto& c : cases) {
    hosts::OutputFile out;
    std::string err;
    EXPECT_FALSE(out.Open(c.path, &err)) << c.path;
    EXPECT_EQ(out.stream(), nullptr);
    // Every refusal reads "cannot open PATH for writing: REASON", and no stream is left open.
    EXPECT_EQ(err, "cannot open " + c.path + " for writing: " + c.reason);
  }
  close(sock);
  EXPECT_EQ(Names(scratch.path()), (std::vector<std::string>{"folder.png", "socket.png"}));
  // Nothing was created inside the folder either.
  EXPECT_TRUE(fs::is_empty(folder));
}

// libpng's own reader decodes the truecolour file, whatever filters the
// writer chose.
TEST(PngWriter, RgbDecodesToItsPixels) {
  const int w = 5, h = 3;
  std::vector<uint8_t> rgb(w * h * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 17);
  const auto png = png::EncodeRgb(w, h, rgb.data());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // libpng's simplified reading interface; on failure image.message holds the reason.
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
  EXPECT_EQ(image.width, uint32_t(w));
  EXPECT_EQ(image.height, uint32_t(h));
  EXPECT_EQ(image.format, uint32_t(PNG_FORMAT_RGB));
  // Asks for plain RGB output, three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  // PNG_IMAGE_SIZE gives the buffer size for the chosen format and dimensions.
  std::vector<uint8_t> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
  EXPECT_EQ(back, rgb);
}

// Hand-built PNGs, so each malformation can carry valid CRCs and reach the
// check it targets rather than failing early.
struct PngParts {
  // Defaults describe a valid 6x5 picture of 8-bit palette indices (colour type 3) with a full
  // 768-byte PLTE.
  uint32_t w = 6, h = 5;
  uint8_t depth = 8, colour = 3, interlace = 0;
  size_t plte_len = 768;  // 0 omits PLTE
  std::vector<uint8_t> raw;  // filtered scanlines; filled with valid data by Valid()
  bool zlib_wrap = true;
  bool iend = true;
  std::vector<uint8_t> extra_chunk;  // inserted before IDAT
};

// Writes x big-endian, most significant byte first.
void PutU32(std::vector<uint8_t>* v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v->push_back(uint8_t(x >> s));
}

// A chunk is its body length, the 4-byte type, the body and a CRC.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> c;
  PutU32(&c, uint32_t(body.size()));
  c.insert(c.end(), type, type + 4);
  c.insert(c.end(), body.begin(), body.end());
  // The CRC covers the type and the body, not the length, so it starts 4 bytes in.
  PutU32(&c, uint32_t(crc32(0, c.data() + 4, uInt(body.size() + 4))));
  return c;
}

std::vector<uint8_t> Build(const PngParts& p) {
  // The standard eight-byte PNG signature.
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutU32(&ihdr, p.w);
  PutU32(&ihdr, p.h);
  // Compression and filter methods 0, the only ones PNG defines.
  ihdr.insert(ihdr.end(), {p.depth, p.colour, 0, 0, p.interlace});
  auto append = [&out](const std::vector<uint8_t>& c) { out.insert(out.end(), c.begin(), c.end()); };
  append(Chunk("IHDR", ihdr));
  // The palette is filled with a constant byte; its length alone is what the cases vary.
  if (p.plte_len) append(Chunk("PLTE", std::vector<uint8_t>(p.plte_len, 0x40)));
  out.insert(out.end(), p.extra_chunk.begin(), p.extra_chunk.end());
  std::vector<uint8_t> z = p.raw;
  // With zlib_wrap off the raw bytes go into IDAT as they are, so they are not a zlib stream.
  if (p.zlib_wrap) {
    uLongf zlen = compressBound(uLong(p.raw.size()));
    z.resize(zlen);
    compress(z.data(), &zlen, p.raw.data(), uLong(p.raw.size()));
    z.resize(zlen);
  }
  append(Chunk("IDAT", z));
  if (p.iend) append(Chunk("IEND", {}));
  return out;
}

// Scanlines using every filter type (row y uses filter y % 5), plus the
// pixels they decode to.
PngParts Valid(std::vector<uint8_t>* pixels) {
  PngParts p;
  const size_t w = p.w;
  pixels->clear();
  // Pixel values i*i*3+7 wrapped to a byte, so neighbours differ unevenly and each filter does
  // real work.
  for (size_t i = 0; i < w * p.h; ++i) pixels->push_back(uint8_t(i * i * 3 + 7));
  for (size_t y = 0; y < p.h; ++y) {
    // With 5 rows each filter type 0 to 4 is used once.
    const uint8_t f = uint8_t(y % 5);
    p.raw.push_back(f);
    for (size_t x = 0; x < w; ++x) {
      // a is the pixel to the left, b the one above and c the one above-left, each 0 outside the
      // picture.
      const int a = x ? (*pixels)[y * w + x - 1] : 0;
      const int b = y ? (*pixels)[(y - 1) * w + x] : 0;
      const int c = (x && y) ? (*pixels)[(y - 1) * w + x - 1] : 0;
      // Paeth: with p = a+b-c, pa = |p-a| = |b-c|, and so on; ties go to a, then b, then c.
      const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
      const int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      const int pred[5] = {0, a, b, (a + b) / 2, paeth};
      // The stored byte is the pixel minus its prediction, wrapped to 0..255 by the cast.
      p.raw.push_back(uint8_t((*pixels)[y * w + x] - pred[f]));
    }
  }
  return p;
}

TEST(PngReader, DecodesAllFilterTypes) {
  std::vector<uint8_t> expected;
  const auto png = Build(Valid(&expected));
  int w = 0, h = 0;
  std::vector<uint8_t> px, pal;
  std::string err;
  ASSERT_TRUE(Decode(png, &w, &h, &px, &pal, &err)) << err;
  EXPECT_EQ(px, expected);
}

TEST(PngReader, RejectsMalformedInput) {
  std::vector<uint8_t> pixels;
  // Each case breaks one thing in an otherwise valid file: a header field, the palette, the data
  // length, a filter byte, the zlib wrapping, the ending chunk or an extra chunk.
  const std::vector<std::pair<const char*, std::function<void(PngParts*)>>> cases = {
      {"truecolour", [](PngParts* p) { p->colour = 2; }},
      {"4-bit", [](PngParts* p) { p->depth = 4; }},
      {"interlaced", [](PngParts* p) { p->interlace = 1; }},
      {"zero width", [](PngParts* p) { p->w = 0; }},
      {"huge size", [](PngParts* p) { p->w = p->h = 0x10000; }},
      {"no PLTE", [](PngParts* p) { p->plte_len = 0; }},
      {"PLTE too long", [](PngParts* p) { p->plte_len = 771; }},
      {"PLTE not triples", [](PngParts* p) { p->plte_len = 10; }},
      {"short data", [](PngParts* p) { p->raw.pop_back(); }},
      {"long data", [](PngParts* p) { p->raw.push_back(0); }},
      {"bad filter", [](PngParts* p) { p->raw[0] = 5; }},
      {"not zlib", [](PngParts* p) { p->zlib_wrap = false; }},
      {"no IEND", [](PngParts* p) { p->iend = false; }},
      {"unknown critical chunk", [](PngParts* p) { p->extra_chunk = Chunk("ABCD", {1, 2}); }},
      {"bad chunk type", [](PngParts* p) { p->extra_chunk = Chunk("a1#d", {}); }},
  };
  for (const auto& [name, mutate] : cases) {
    PngParts p = Valid(&pixels);
    mutate(&p);
    int w = -1, h = -1;
    std::vector<uint8_t> px, pal;
    std::string err;
    EXPECT_FALSE(Decode(Build(p), &w, &h, &px, &pal, &err)) << name;
    EXPECT_FALSE(err.empty()) << name;
    // w starts at -1 and must stay there: on failure the outputs are not written.
    EXPECT_EQ(w, -1) << name;  // outputs untouched on failure
  }

  // Byte-level damage to a valid file: every truncation, a bad signature, a
  // flipped payload byte (CRC mismatch) and an absurd chunk length.
  const auto good = Build(Valid(&pixels));
  std::vector<std::vector<uint8_t>> damaged;
  // Every prefix of the file, from empty up to one byte short.
  for (size_t n = 0; n < good.size(); ++n) damaged.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(n));
  damaged.push_back(good);
  // Changes the second signature byte.
  damaged.back()[1] = 'Q';
  damaged.push_back(good);
  // IEND is 12 bytes and the IDAT CRC 4 more, so the byte 20 from the end lies in the IDAT body
  // and its CRC no longer matches.
  damaged.back()[good.size() - 20] ^= 0x10;
  damaged.push_back(good);
  // Byte 8 is the top byte of IHDR's length, which makes the length enormous.
  damaged.back()[8] = 0xFF;
  for (const auto& bytes : damaged) {
    int w, h;
    std::vector<uint8_t> px, pal;
    std::string err;
    EXPECT_FALSE(png::DecodeIndexed(bytes.data(), bytes.size(), &w, &h, &px, &pal, &err)) << bytes.size();
  }
}

TEST(PngReader, SurvivesRandomCorruption) {
  // Odd iterations damage the compressed stream behind valid CRCs, so the
  // inflate and unfilter paths see the garbage too, not just the CRC check.
  std::vector<uint8_t> pixels;
  PngParts parts = Valid(&pixels);
  // The valid compressed stream, corrupted and then passed through Build unwrapped, so each
  // damaged IDAT gets a fresh valid CRC.
  uLongf zlen = compressBound(uLong(parts.raw.size()));
  std::vector<uint8_t> z(zlen);
  ASSERT_EQ(compress(z.data(), &zlen, parts.raw.data(), uLong(parts.raw.size())), Z_OK);
  z.resize(zlen);
  parts.zlib_wrap = false;
  const auto good = Build(Valid(&pixels));
  // A fixed seed makes every run see the same damage.
  std::mt19937 rng(1234);
  for (int iter = 0; iter < 4000; ++iter) {
    std::vector<uint8_t> bytes;
    if (iter % 2) {
      parts.raw = z;
      for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i) parts.raw[rng() % z.size()] = uint8_t(rng());
      bytes = Build(parts);
    } else {
      bytes = good;
      // Even iterations overwrite 1 to 3 bytes anywhere in the finished file.
      for (int i = 0, n = 1 + int(rng() % 3); i < n; ++i) bytes[rng() % bytes.size()] = uint8_t(rng());
    }
    int w = 0, h = 0;
    std::vector<uint8_t> px, pal;
    std::string err;
    // A decode that succeeds must return a consistent picture; one that fails must say why.
    if (png::DecodeIndexed(bytes.data(), bytes.size(), &w, &h, &px, &pal, &err)) {
      EXPECT_EQ(px.size(), size_t(w) * size_t(h));
      EXPECT_EQ(pal.size(), 768u);
    } else {
      EXPECT_FALSE(err.empty());
    }
  }
}

}  // namespace
