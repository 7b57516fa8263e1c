// The wux tool from the outside: usage and exit codes, its errors on bad
// files, and conversions of a known picture.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/common/wux_writer.h"
#include "hosts/png_writer.h"
#include "tests/pictures/wux_fixtures.h"

namespace {

using wux_fixtures::Bytes;
using wux_fixtures::TempPath;
using wux_fixtures::WriteTemp;

// Exit code, standard output and standard error of one run of the tool.
struct Result {
  int exit_code;
  std::string out, err;
};

// Gives an empty string when the file cannot be opened, since the stream then yields no
// characters.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Result Wux(const std::string& args) {
  const std::string out = TempPath("tool.out"), err = TempPath("tool.err");
  // Runs the tool through the shell, sending its two outputs to temporary files that are read back
  // and then deleted.
  const int status = std::system((std::string(WUX_TOOL) + " " + args + " >" + out + " 2>" + err).c_str());
  // A run that did not end by a normal exit, such as one killed by a signal, records -1.
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

wux::Picture Sample() {
  wux::Picture p;
  // (k*11)%64 keeps every palette component between 0 and 63, on the 6-bit scale a WUX palette
  // uses.
  for (int k = 0; k < 768; ++k) p.palette[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((k * 11) % 64);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const std::size_t x = i % 320, y = i / 320;
    // The top half has eight runs 40 pixels wide (values 0, 31, ... 217); below it, pixel
    // (100,150) is 15000%251 = 191.
    p.pixels[i] = static_cast<std::uint8_t>(y < 100 ? (x / 40) * 31 : (x * y) % 251);  // runs above, noise below
  }
  return p;
}

// PNG chunk type searched for to locate the palette chunk.
const std::uint8_t kPlte[] = {'P', 'L', 'T', 'E'};

std::string PngOf(const std::string& name, int w, int h, const std::vector<std::uint8_t>& pixels,
                  const std::uint8_t* palette6) {
  const std::string path = TempPath(name);
  std::string error;
  // A failed write is recorded as a test failure, but the path is returned anyway.
  EXPECT_TRUE(png::WriteIndexed(path, w, h, pixels.data(), palette6, &error)) << error;
  return path;
}

TEST(WuxTool, UsageErrorsExitWith2AndHelpWith0) {
  struct Case {
    const char* args;
    int exit_code;
  } cases[] = {
      {"", 2},
      {"--help", 0},
      {"frobnicate x", 2},
      {"info", 2},
      {"info a b", 2},
      {"decode only_one", 2},
      {"encode in.png out.WUX", 2},
      {"encode in.png out.WUX --variant 02", 2},
      {"encode in.png out.WUX --variant", 2},
      {"info x.WUX --variant 01", 2},
      {"info x.WUX --bogus", 2},
  };
  // Every case that expects exit code 2 must also print the usage text on standard error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Wux(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code == 2) {
      EXPECT_NE(r.err.find("usage: wux"), std::string::npos);
    }
  }
  // Help goes to standard output and names all three variants that encode accepts.
  EXPECT_NE(Wux("--help").out.find("wux encode IN.png OUT.WUX --variant 01|03|04"), std::string::npos);
}

TEST(WuxTool, BadFilesExitWith1AndSayWhy) {
  const wux::Picture p = Sample();
  Bytes w03 = wux::Encode(p, wux::Variant::k03);
  Bytes bad_table = w03;
  bad_table[775] = 0xFF;  // first run starts past the picture
  bad_table[776] = 0xFF;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* says;
  } cases[] = {
      {"short.WUX", {'W', 'U'}, "ends inside the magic"},
      {"other.WUX", {'G', 'I', 'F', '8', '9', 'a', 0}, "not a WUX picture"},
      {"cut.WUX", Bytes(w03.begin(), w03.begin() + 5000), "ends too early"},
      {"table.WUX", bad_table, "run table is not valid"},
  };
  // Every bad file has to fail in the same way under both info and decode.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTemp(c.name, c.bytes);
    for (const std::string& command : {"info " + path, "decode " + path + " " + TempPath("never.png")}) {
      const Result r = Wux(command);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    std::remove(path.c_str());
  }
  EXPECT_EQ(Wux("info " + TempPath("no_such.WUX")).exit_code, 1);
  // Deletes the decode target in case a failed decode left it behind.
  std::remove(TempPath("never.png").c_str());
}

// As the readers do, the tool keeps what a short WUX04 stream holds, and says so.
TEST(WuxTool, Wux04StreamThatEndsEarlyDecodesWithAWarning) {
  Bytes file = wux::Encode(Sample(), wux::Variant::k04);
  // Keeps only the first 783 bytes, so the WUX04 stream stops partway through the picture.
  file.resize(773 + 10);
  const std::string path = WriteTemp("early.WUX", file);
  Result r = Wux("info " + path);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("of 64000 pixels decoded"), std::string::npos) << r.out;
  const std::string png = TempPath("early.png");
  r = Wux("decode " + path + " " + png);
  EXPECT_EQ(r.exit_code, 0);
  int w, h;
  std::vector<std::uint8_t> pixels, palette8;
  std::string error;
  ASSERT_TRUE(png::ReadIndexed(png, &w, &h, &pixels, &palette8, &error)) << error;
  // Pixels that were never decoded must come out as 0; the check starts at the second row.
  EXPECT_TRUE(std::all_of(pixels.begin() + 320, pixels.end(), [](std::uint8_t c) { return c == 0; }));
  std::remove(path.c_str());
  std::remove(png.c_str());
}

TEST(WuxTool, EncodeRefusesPicturesItCannotWriteExactly) {
  const wux::Picture p = Sample();
  const std::string small = PngOf("small.png", 32, 20, std::vector<std::uint8_t>(640, 1), p.palette.data());
  const std::string rgb = TempPath("rgb.png");
  std::string error;
  ASSERT_TRUE(png::WriteRgb(rgb, 320, 200, std::vector<std::uint8_t>(320 * 200 * 3, 9).data(), &error));
  // A palette component of 2 lies between the 8-bit values of 0 (0) and 1 (4).
  std::vector<std::uint8_t> bytes = png::EncodeIndexed(320, 200, p.pixels.data(), p.palette.data());
  // Locates the palette chunk type in the encoded bytes; its big-endian length sits in the four
  // bytes before it.
  const auto plte = std::search(bytes.begin(), bytes.end(), std::begin(kPlte), std::end(kPlte));
  ASSERT_NE(plte, bytes.end());
  const std::size_t type_at = static_cast<std::size_t>(plte - bytes.begin());
  const std::uint32_t length = static_cast<std::uint32_t>(bytes[type_at - 4] << 24 | bytes[type_at - 3] << 16 |
                                                          bytes[type_at - 2] << 8 | bytes[type_at - 1]);
  // The data begins 4 bytes after the type, and entry 5 begins 3*5 bytes into the data, so +1 is
  // its green byte.
  bytes[type_at + 4 + 3 * 5 + 1] = 2;  // entry 5, green
  // The CRC covers the type and the data, length+4 bytes, and is written big-endian right after
  // the data so the chunk stays well formed.
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &bytes[type_at], length + 4));
  for (int i = 0; i < 4; ++i) bytes[type_at + 4 + length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  const std::string odd = WriteTemp("odd.png", bytes);
  const std::vector<std::uint8_t> whole = png::EncodeIndexed(320, 200, p.pixels.data(), p.palette.data());
  // Half an otherwise valid PNG, so the file ends partway through.
  const std::string cut = WriteTemp("cut.png", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
  struct Case {
    const char* name;
    std::string path;
    const char* says;
  } cases[] = {
      {"not 320x200", small, "is 32x20; a WUX picture is 320x200"},
      {"not indexed", rgb, "indexed"},
      {"missing", TempPath("absent.png"), "cannot open"},
      {"palette off the 6-bit scale", odd, "palette entry 5 has the 8-bit component 2"},
      {"cut off", cut, "cut.png: the file is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is encoded with variant 04 and must fail with exit code 1 and its own message.
    const Result r = Wux("encode " + c.path + " " + TempPath("never.WUX") + " --variant 04");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  for (const std::string& path : {small, rgb, odd, cut}) std::remove(path.c_str());
}

TEST(WuxTool, DecodeInfoAndEncodeOfEachVariant) {
  const wux::Picture p = Sample();
  for (const auto& [variant, name] : {std::pair{wux::Variant::k01, "01"}, {wux::Variant::k03, "03"}, {wux::Variant::k04, "04"}}) {
    SCOPED_TRACE(name);
    const Bytes file = wux::Encode(p, variant);
    const std::string in = WriteTemp(std::string("in") + name + ".WUX", file);
    Result r = Wux("info " + in);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // info must name the variant and give the exact file size in bytes.
    EXPECT_NE(r.out.find(std::string("WUX") + name), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("file: " + std::to_string(file.size()) + " bytes"), std::string::npos) << r.out;

    const std::string png = TempPath(std::string("out") + name + ".png");
    r = Wux("decode " + in + " " + png);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int w, h;
    std::vector<std::uint8_t> pixels, palette8;
    std::string error;
    ASSERT_TRUE(png::ReadIndexed(png, &w, &h, &pixels, &palette8, &error)) << error;
    EXPECT_EQ(pixels, p.pixels);
    // 6-bit components are scaled to 8 bits with rounding: 1 gives (255+31)/63 = 4, and 63 gives
    // 255.
    for (int k = 0; k < 768; ++k) EXPECT_EQ(palette8[k], (p.palette[k] * 255 + 31) / 63);

    const std::string back = TempPath(std::string("back") + name + ".WUX");
    // Encoding the decoded PNG back with the same variant must give a file equal byte for byte to
    // the original.
    r = Wux("encode " + png + " " + back + " --variant " + name);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Slurp(back) == std::string(file.begin(), file.end()));
    for (const std::string& path : {in, png, back}) std::remove(path.c_str());
  }
}

}  // namespace
