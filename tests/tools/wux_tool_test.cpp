// The wux tool from the outside: usage and exit codes, its errors on bad
// files, and conversions of a known picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/common/wux_writer.h"
#include "hosts/picture/png_writer.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wux_fixtures.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunResult;
using wux_fixtures::Bytes;
using wux_fixtures::WriteBytes;

// Puts the tool's path in front of `args` and runs it to its end under the default options (a 120
// s deadline).
RunResult Wux(std::vector<std::string> args) {
  args.insert(args.begin(), WUX_TOOL);
  return testing_support::RunProgram(args);
}

// Palette component k is (k * 11) % 64. Rows 0..99 are eight bands of 40 columns with values 0,
// 31, ..., 217. Below that, pixel (x, y) is (x * y) % 251; for example, x = 100 and y = 150 give
// 191.
wux::Picture Sample() {
  wux::Picture p;
  for (int k = 0; k < 768; ++k) p.palette[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((k * 11) % 64);
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const std::size_t x = i % 320, y = i / 320;
    p.pixels[i] = static_cast<std::uint8_t>(y < 100 ? (x / 40) * 31 : (x * y) % 251);  // runs above, noise below
  }
  return p;
}

// The PNG chunk type searched for to find the palette chunk.
const std::uint8_t kPlte[] = {'P', 'L', 'T', 'E'};

// A failed write is only a non-fatal expectation; the path is returned either way.
std::string PngOf(const std::string& path, int w, int h, const std::vector<std::uint8_t>& pixels,
                  const std::uint8_t* palette6) {
  std::string error;
  EXPECT_TRUE(png::WriteIndexed(path, w, h, pixels.data(), palette6, &error)) << error;
  return path;
}

TEST(WuxTool, UsageErrorsExitWith2AndHelpWith0) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{}, 2},
      {{"--help"}, 0},
      {{"frobnicate", "x"}, 2},
      {{"info"}, 2},
      {{"info", "a", "b"}, 2},
      {{"decode", "only_one"}, 2},
      {{"encode", "in.png", "out.WUX"}, 2},
      {{"encode", "in.png", "out.WUX", "--variant", "02"}, 2},
      {{"encode", "in.png", "out.WUX", "--variant"}, 2},
      {{"info", "x.WUX", "--variant", "01"}, 2},
      {{"info", "x.WUX", "--bogus"}, 2},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    // Labels any failure with the arguments of that case.
    SCOPED_TRACE(shown);
    const RunResult r = Wux(c.args);
    EXPECT_EQ(r.code, c.exit_code) << r.err;
    if (c.exit_code == 2) {
      EXPECT_NE(r.err.find("usage: wux"), std::string::npos);
    }
  }
  // The help text must show the encode form with all three variants.
  EXPECT_NE(Wux({"--help"}).out.find("wux encode IN.png OUT.WUX --variant 01|03|04"), std::string::npos);
}

TEST(WuxTool, BadFilesExitWith1AndSayWhy) {
  const testing_support::ScratchDir scratch;
  const wux::Picture p = Sample();
  Bytes w03 = wux::Encode(p, wux::Variant::k03);
  Bytes bad_table = w03;
  // After 5 bytes of magic, 2 bytes of data offset and 768 of palette, bytes 775..776 are the
  // first run's start, little-endian. 0xFFFF is 65535, which is past the picture's 64000 pixels.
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteBytes(scratch / c.name, c.bytes);
    // Every bad file must fail the same way for info and for decode.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"info", path}, std::vector<std::string>{"decode", path, scratch / "never.png"}}) {
      const RunResult r = Wux(command);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(Wux({"info", scratch / "no_such.WUX"}).code, 1);
  // No decode above may have left its output behind.
  EXPECT_FALSE(std::filesystem::exists(scratch / "never.png"));
}

// As the readers do, the tool keeps what a short WUX04 stream holds, and says so.
TEST(WuxTool, Wux04StreamThatEndsEarlyDecodesWithAWarning) {
  const testing_support::ScratchDir scratch;
  Bytes file = wux::Encode(Sample(), wux::Variant::k04);
  // 773 is the 5-byte magic plus the 768-byte palette, so only 10 bytes of packets remain.
  file.resize(773 + 10);
  const std::string path = WriteBytes(scratch / "early.WUX", file);
  RunResult r = Wux({"info", path});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("of 64000 pixels decoded"), std::string::npos) << r.out;
  const std::string png = scratch / "early.png";
  r = Wux({"decode", path, png});
  EXPECT_EQ(r.code, 0);
  int w, h;
  std::vector<std::uint8_t> pixels, palette8;
  std::string error;
  ASSERT_TRUE(png::ReadIndexed(png, &w, &h, &pixels, &palette8, &error)) << error;
  // From pixel 320 (row 1) on, every pixel must come out as 0.
  EXPECT_TRUE(std::all_of(pixels.begin() + 320, pixels.end(), [](std::uint8_t c) { return c == 0; }));
}

TEST(WuxTool, EncodeRefusesPicturesItCannotWriteExactly) {
  const testing_support::ScratchDir scratch;
  const wux::Picture p = Sample();
  // 32x20 is 640 pixels, all index 1.
  const std::string small = PngOf(scratch / "small.png", 32, 20, std::vector<std::uint8_t>(640, 1), p.palette.data());
  const std::string rgb = scratch / "rgb.png";
  std::string error;
  ASSERT_TRUE(png::WriteRgb(rgb, 320, 200, std::vector<std::uint8_t>(320 * 200 * 3, 9).data(), &error));
  // A palette component of 2 lies between the 8-bit values of 0 (0) and 1 (4).
  std::vector<std::uint8_t> bytes = png::EncodeIndexed(320, 200, p.pixels.data(), p.palette.data());
  const auto plte = std::search(bytes.begin(), bytes.end(), std::begin(kPlte), std::end(kPlte));
  ASSERT_NE(plte, bytes.end());
  // `length` is the 4 big-endian bytes before the type, which are the palette chunk's data length.
  const std::size_t type_at = static_cast<std::size_t>(plte - bytes.begin());
  const std::uint32_t length = static_cast<std::uint32_t>(bytes[type_at - 4] << 24 | bytes[type_at - 3] << 16 |
                                                          bytes[type_at - 2] << 8 | bytes[type_at - 1]);
  // Chunk data starts 4 bytes after the type; entry 5 begins 3 * 5 bytes in, and +1 is its green.
  bytes[type_at + 4 + 3 * 5 + 1] = 2;  // entry 5, green
  // The PNG chunk CRC covers the type and data (length + 4 bytes) and follows the data big-endian.
  // Rewriting it keeps the chunk well-formed, so only the palette value is odd.
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, &bytes[type_at], length + 4));
  for (int i = 0; i < 4; ++i) bytes[type_at + 4 + length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  const std::string odd = WriteBytes(scratch / "odd.png", bytes);
  const std::vector<std::uint8_t> whole = png::EncodeIndexed(320, 200, p.pixels.data(), p.palette.data());
  // The first half of a whole file, which ends inside the image data.
  const std::string cut = WriteBytes(scratch / "cut.png", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
  // A header as large as the PNG reader takes, over the data of 320x200: refused
  // from the header, before 64 MiB of pixels are taken and inflated.
  Bytes huge = whole;
  // After the 8-byte signature and the IHDR's length and type, bytes 16..23 hold width and height
  // big-endian: 0x4000 is 16384 and 0x1000 is 4096.
  const std::uint8_t size[8] = {0, 0, 0x40, 0, 0, 0, 0x10, 0};  // 16384x4096
  std::copy(std::begin(size), std::end(size), huge.begin() + 16);
  // The IHDR CRC covers its type and 13 data bytes (17 bytes from offset 12) and sits at bytes
  // 29..32.
  const std::uint32_t ihdr_crc = static_cast<std::uint32_t>(crc32(0, &huge[12], 17));
  for (std::size_t i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(ihdr_crc >> (24 - 8 * i));
  const std::string large = WriteBytes(scratch / "large.png", huge);
  struct Case {
    const char* name;
    std::string path;
    const char* says;
  } cases[] = {
      {"not 320x200", small, "is 32x20; a WUX picture is 320x200"},
      {"not indexed", rgb, "indexed"},
      {"missing", scratch / "absent.png", "cannot open"},
      {"palette off the 6-bit scale", odd, "palette entry 5 has the 8-bit component 2"},
      {"cut off", cut, "cut.png: the file is truncated"},
      {"declared far larger", large, "large.png is 16384x4096; a WUX picture is 320x200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same encode command, so only the input differs.
    const RunResult r = Wux({"encode", c.path, scratch / "never.WUX", "--variant", "04"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST(WuxTool, DecodeInfoAndEncodeOfEachVariant) {
  const testing_support::ScratchDir scratch;
  const wux::Picture p = Sample();
  for (const auto& [variant, name] : {std::pair{wux::Variant::k01, "01"}, {wux::Variant::k03, "03"}, {wux::Variant::k04, "04"}}) {
    SCOPED_TRACE(name);
    const Bytes file = wux::Encode(p, variant);
    const std::string in = WriteBytes(scratch / (std::string("in") + name + ".WUX"), file);
    RunResult r = Wux({"info", in});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("WUX") + name), std::string::npos) << r.out;
    // info must report the file's exact size in bytes.
    EXPECT_NE(r.out.find("file: " + std::to_string(file.size()) + " bytes"), std::string::npos) << r.out;

    const std::string png = scratch / (std::string("out") + name + ".png");
    r = Wux({"decode", in, png});
    ASSERT_EQ(r.code, 0) << r.err;
    int w, h;
    std::vector<std::uint8_t> pixels, palette8;
    std::string error;
    ASSERT_TRUE(png::ReadIndexed(png, &w, &h, &pixels, &palette8, &error)) << error;
    EXPECT_EQ(pixels, p.pixels);
    // Each 6-bit component c is widened with rounding as (c * 255 + 31) / 63: 1 becomes 4, 2
    // becomes 8, and 63 becomes 255.
    for (int k = 0; k < 768; ++k) EXPECT_EQ(palette8[k], (p.palette[k] * 255 + 31) / 63);

    const std::string back = scratch / (std::string("back") + name + ".WUX");
    r = Wux({"encode", png, back, "--variant", name});
    ASSERT_EQ(r.code, 0) << r.err;
    // Encoding the decoded PNG must give back the same bytes that wux::Encode made.
    EXPECT_TRUE(ReadFile(back) == std::string(file.begin(), file.end()));
  }
}

// Both commands that write, each with its output named `out`.
std::vector<std::pair<std::string, std::vector<std::string>>> Writes(const testing_support::ScratchDir& scratch,
                                                                     const std::string& out) {
  // Both inputs sit in the scratch folder as in.png and in.WUX, which are the names the callers
  // expect to find beside `out`.
  const wux::Picture p = Sample();
  const std::string png = PngOf(scratch / "in.png", 320, 200, p.pixels, p.palette.data());
  const std::string in = WriteBytes(scratch / "in.WUX", wux::Encode(p, wux::Variant::k04));
  return {{"encode", {"encode", png, out, "--variant", "04"}}, {"decode", {"decode", in, out}}};
}

// A write that fails part way (here past the size limit of the process, as
// on a full disk) leaves the file that was there as it was, and no temporary.
TEST(WuxTool, FailedWriteLeavesAnOlderFileAsItWas) {
  const testing_support::ScratchDir scratch;
  const std::string out = scratch / "out";
  const std::string older = "an older file, shorter than the limit\n";
  for (const auto& [name, command] : Writes(scratch, out)) {
    SCOPED_TRACE(name);
    WriteBytes(out, Bytes(older.begin(), older.end()));
    // `ulimit -f 2` caps the size of files the tool may write. `trap '' XFSZ` ignores SIGXFSZ, and
    // the ignored signal stays ignored across exec, so a write past the cap fails with an error
    // instead of killing the tool. "$0" is the tool and "$@" its command.
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit -f 2 && trap '' XFSZ && exec \"$0\" \"$@\"", WUX_TOOL};
    args.insert(args.end(), command.begin(), command.end());
    const RunResult r = testing_support::RunProgram(args);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("error writing " + out), std::string::npos) << r.err;
    const std::string now = ReadFile(out);
    EXPECT_TRUE(now == older) << now.size() << " bytes, not the older file";
    std::set<std::string> names;
    // The folder may hold only the two inputs and `out`: no temporary file may be left.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"in.WUX", "in.png", "out"}));
  }
}

// An output that is a device is written to, never replaced or removed: here
// our own node of the always-full device.
TEST(WuxTool, FailedWriteToADeviceLeavesTheDevice) {
  // mknod for a character device needs root.
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  const testing_support::ScratchDir scratch;
  const std::string full = scratch / "full";
  // Character device 1,7 is the Linux full device, where every write fails with no space left.
  ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  for (const auto& [name, command] : Writes(scratch, full)) {
    SCOPED_TRACE(name);
    const RunResult r = Wux(command);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("error writing " + full), std::string::npos) << r.err;
    struct stat st;
    // The node must still exist as a character device with the same numbers, not replaced by a
    // regular file.
    ASSERT_EQ(stat(full.c_str(), &st), 0) << "the device is gone";
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 7));
  }
}

}  // namespace
