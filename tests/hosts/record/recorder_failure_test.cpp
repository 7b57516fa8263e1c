// Recordings whose encoder fails on the way: a full output, an encoder that
// dies, one that stops reading (with a word or without), one that never
// reads, one that refuses to start. Each must end the show within a second
// of the failure with one line, and keep what was written as a file that
// plays and seeks. After Ctrl-C the encoder gets a few seconds to finish the
// file; a second Ctrl-C ends its wait at once.
// The broken encoders are scripts named ffmpeg, first on PATH; most wrap the
// real one and break it on cue, writing the moment (CLOCK_REALTIME ns) into
// a marker file.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ffprobe.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr int kStallS = 3;  // --record-stall of the broken encoders


constexpr double kFps = 25175000.0 / 359200.0;  // 70.086

std::int64_t RealtimeNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

class RecorderFailure : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_FALSE(scratch_.path().empty());
    real_ffmpeg_ = fs::canonical(ProgramPath("ffmpeg")).string();
  }

  // The fake encoder: `body` with REAL (the real ffmpeg) and MARKER filled in.
  void WriteEncoder(const std::string& body) {
    fs::create_directories(dir_ / "bin");
    {
      std::ofstream f(dir_ / "bin" / "ffmpeg");
      f << "#!/bin/sh\n"
        << Replace(Replace(body, "REAL", "'" + real_ffmpeg_ + "'"), "MARKER", "'" + Marker().string() + "'") << "\n";
    }
    fs::permissions(dir_ / "bin" / "ffmpeg", fs::perms::owner_all);
  }
  fs::path Marker() const { return dir_ / "broke_at"; }

  struct Run {
    int code = -1;            // -1: still running after the time limit
    std::string err;
    std::int64_t late_ms = -1;  // from the break (or Ctrl-C) to the exit
  };
  // Records the noise (some 230 kB a 2 s fragment; it waits for Esc forever:
  // only a failure or a signal ends the run). The break is the marker, or the output reaching
  // `full_bytes`, or the disk under it filling (`watch_disk`). With
  // `interrupts` Ctrl-C follows it at once, and again 300 ms later; the time
  // to the exit is then counted from the last.
  Run RecordNoise(const fs::path& mp4, bool fake, std::int64_t full_bytes, bool watch_disk, int interrupts) {
    std::vector<std::string> env = {"HOSTPROBE_MODE=noise", tag_};
    if (fake) env.push_back("PATH=" + (dir_ / "bin").string() + ":/usr/bin:/bin");
    const std::int64_t start_ns = RealtimeNs();
    std::vector<std::string> args = {HOSTPROBE_PATH, "--record", mp4.string(), "--record-size", "640x480"};
    // The broken encoders: a stall is told from a slow encoder sooner than the default allows.
    if (fake) args.insert(args.end(), {"--record-stall", std::to_string(kStallS)});
    Process c(args, {.cwd = dir_.string(), .env = env});
    Run run;
    std::int64_t broke_ns = 0;
    int signalled = 0;
    const std::int64_t give_up = NowMs() + 40000;
    for (;;) {
      if (const auto code = c.Wait(0)) {
        run.code = *code;
        const std::int64_t from = broke_ns ? broke_ns : start_ns;
        run.late_ms = (RealtimeNs() - from) / 1000000;
        break;
      }
      if (NowMs() > give_up) {
        c.SignalGroup(SIGKILL);
        c.Wait(1000);
        break;
      }
      if (broke_ns && signalled > 0 && signalled < interrupts && RealtimeNs() - broke_ns > 300'000'000) {
        c.SignalGroup(SIGINT);
        broke_ns = RealtimeNs();
        ++signalled;
      }
      if (!broke_ns) {
        struct stat st;
        struct statvfs vfs;
        const std::string marker = ReadFile(Marker().string());
        if (!marker.empty() && marker.back() == '\n')
          broke_ns = std::stoll(marker);
        else if (full_bytes > 0 && stat(mp4.c_str(), &st) == 0 && st.st_size >= full_bytes)
          broke_ns = RealtimeNs();
        else if (watch_disk && statvfs(mp4.parent_path().c_str(), &vfs) == 0 && vfs.f_bavail == 0)
          broke_ns = RealtimeNs();
        if (broke_ns && interrupts > 0) {
          c.SignalGroup(SIGINT);  // as the terminal does: the show's process group
          broke_ns = RealtimeNs();
          signalled = 1;
        }
      }
      usleep(2000);
    }
    run.err = c.err();
    return run;
  }

  // Checks that `mp4` plays for the `seconds` the recorder said it keeps:
  // streams and duration as ffprobe reads them, and a frame found by seeking.
  void ExpectPlayablePrefix(const fs::path& mp4, double seconds, const std::string& label) {
    ASSERT_TRUE(fs::exists(mp4)) << label;
    EXPECT_EQ(Probe(mp4.string(), "v:0", "codec_name"), "h264") << label;
    EXPECT_EQ(Probe(mp4.string(), "a:0", "codec_name"), "aac") << label;
    const std::string frames = Probe(mp4.string(), "v:0", "nb_read_frames", true);
    ASSERT_FALSE(frames.empty()) << label;
    EXPECT_NEAR(std::stoi(frames) / kFps, seconds, 0.051) << label;  // the line gives tenths
    const std::string duration = Probe(mp4.string(), "v:0", "duration");
    ASSERT_FALSE(duration.empty()) << label;
    EXPECT_NEAR(std::stod(duration), seconds, 0.051) << label;
    const fs::path raw = dir_ / "seek.raw";
    fs::remove(raw);
    const RunResult seek = RunProgram({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(seconds / 2), "-i",
                                       mp4.string(), "-frames:v", "1", "-vf", "scale=160:120", "-f", "rawvideo",
                                       "-pix_fmt", "rgb24", raw.string()},
                                      {.merge_output = true});
    EXPECT_EQ(seek.code, 0) << label << ": " << seek.out;
    EXPECT_TRUE(seek.out.empty()) << label << ": " << seek.out;
    EXPECT_EQ(fs::exists(raw) ? fs::file_size(raw) : 0u, 160u * 120 * 3) << label;
  }

  // The seconds in "... keeps the first 12.3 s"; -1 when the line does not say.
  static double KeptSeconds(const std::string& err) {
    const std::string key = " keeps the first ";
    const std::size_t at = err.find(key);
    return at == std::string::npos ? -1 : std::stod(err.substr(at + key.size()));
  }

  static int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

  ScratchDir scratch_;
  const fs::path dir_{scratch_.path()};
  std::string real_ffmpeg_;
  std::string tag_ = RunTag();
};

TEST_F(RecorderFailure, BrokenEncoderEndsTheShowAndKeepsWhatPlays) {
  if (!HaveProgram("prlimit")) GTEST_SKIP() << "prlimit is not installed";
  // The real encoder in the background until the first fragment (2 s of the
  // show) is in the file: nothing is written before it, and a slow build (the
  // sanitizers) needs more than 1.5 s to get there.
  const std::string run_past_first_fragment =
      "REAL \"$@\" &\n"
      "for out; do :; done\n"  // the output file: the last argument
      "sleep 1.5\n"
      "until [ -s \"$out\" ]; do sleep 0.05; done\n"
      "sleep 0.3\n";  // the rest of the fragment's writes
  struct Case {
    const char* name;
    std::string encoder;   // the script
    std::int64_t full_bytes;  // the break is the output reaching this size; 0: the marker
    int interrupts;        // Ctrl-C right after the break, and a second one 300 ms later
    bool older_file;       // a file of that name is there before the run
    int code;
    const char* says;
    bool keeps;
    int within_ms;         // from the break (the last Ctrl-C; the start without either) to the exit
  };
  const std::vector<Case> cases = {
      // A file size limit stands in for a full disk: writes fail with EFBIG.
      {"full output", "trap '' XFSZ\nexec prlimit --fsize=600000 REAL \"$@\"", 600000, 0, false, 2,
       "recording failed: file too large; ", true, 1000},
      {"dies", run_past_first_fragment + "date +%s%N >MARKER\nkill -9 $!\nkill -9 $$", 0, 0, false, 2,
       "recording failed: ffmpeg was killed", true, 1000},
      // It has written over the older file, but no fragment yet: the file stays.
      {"dies before a fragment, over an older file",
       "REAL \"$@\" &\nfor out; do :; done\nwhile [ -s \"$out\" ]; do sleep 0.05; done\n"
       "date +%s%N >MARKER\nkill -9 $!\nkill -9 $$",
       0, 0, true, 2, "recording failed: ffmpeg was killed (Killed); nothing was kept", false, 1000},
      // What ffmpeg does on a full disk: says so, then waits on its inputs.
      {"stops reading, says why",
       run_past_first_fragment + "kill -STOP $!\ndate +%s%N >MARKER\n"
       "echo 'av_interleaved_write_frame(): No space left on device' >&2\nwait",
       0, 0, false, 2, "recording failed: no space left on device; ", true, 1000},
      // Given its few seconds to finish, it is then ended: the whole fragments stay.
      {"stops reading, Ctrl-C", run_past_first_fragment + "kill -STOP $!\ndate +%s%N >MARKER\nwait", 0, 1, false,
       130, "recording cut short: ffmpeg did not finish the file within ", true, 6500},
      {"stops reading, Ctrl-C twice", run_past_first_fragment + "kill -STOP $!\ndate +%s%N >MARKER\nwait", 0, 2,
       false, 130, "recording cut short by a second signal; ", true, 1000},
      // Silent: only the stall limit can tell it from a slow encoder.
      {"stops reading, silent", run_past_first_fragment + "kill -STOP $!\ndate +%s%N >MARKER\nwait", 0, 0, false, 2,
       "recording failed: ffmpeg took nothing for 3 s; ", true, (kStallS + 1) * 1000},
      // A second for the show to fill the pipe and block on it.
      {"never reads, Ctrl-C", "sleep 1\ndate +%s%N >MARKER\nexec sleep 600", 0, 1, false, 130,
       "recording cut short: ffmpeg did not finish the file within ", false, 6500},
      {"refuses", "echo \"Unknown encoder 'libx264'\" >&2\nexit 1", 0, 0, false, 2,
       "recording failed: ffmpeg: Unknown encoder 'libx264'; nothing was kept", false, 5000},
      {"refuses, over an older file", "echo \"Unknown encoder 'libx264'\" >&2\nexit 1", 0, 0, true, 2,
       "recording failed: ffmpeg: Unknown encoder 'libx264'; nothing was kept", false, 5000},
  };
  for (const Case& c : cases) {
    fs::remove(Marker());
    WriteEncoder(c.encoder);
    const fs::path mp4 = dir_ / "show.mp4";
    fs::remove(mp4);
    if (c.older_file) std::ofstream(mp4) << "an older recording";
    const Run run = RecordNoise(mp4, true, c.full_bytes, false, c.interrupts);
    EXPECT_EQ(run.code, c.code) << c.name << ": " << run.err;
    EXPECT_GE(run.late_ms, 0) << c.name;
    EXPECT_LT(run.late_ms, c.within_ms) << c.name;
    EXPECT_EQ(Lines(run.err), 1) << c.name << ": " << run.err;
    EXPECT_NE(run.err.find(std::string("hostprobe: ") + c.says), std::string::npos) << c.name << ": " << run.err;
    // Nothing of the run is left behind: the show, the encoder, its wrapper.
    EXPECT_TRUE(ProcessesOf(fs::canonical(HOSTPROBE_PATH).string(), tag_).empty()) << c.name;
    EXPECT_TRUE(ProcessesOf(real_ffmpeg_, tag_).empty()) << c.name;
    if (c.keeps) {
      const double kept = KeptSeconds(run.err);
      EXPECT_GE(kept, 1.9) << c.name << ": " << run.err;  // one whole fragment at least
      ExpectPlayablePrefix(mp4, kept, c.name);
    } else if (c.older_file) {
      // Never removed: as it was, or (written over) empty.
      EXPECT_TRUE(fs::is_regular_file(mp4)) << c.name;
      const std::string left = ReadFile(mp4.string());
      EXPECT_TRUE(left.empty() || left == "an older recording") << c.name << ": " << left.size() << " bytes";
      // An encoder that never ran the real one never opened it: it is as it was.
      if (std::string(c.encoder).find("REAL") == std::string::npos) {
        EXPECT_EQ(left, "an older recording") << c.name;
      }
    } else {
      EXPECT_FALSE(fs::exists(mp4)) << c.name;
    }
  }
}

// The real thing where it can be had: a 1 MiB tmpfs (mounting needs root;
// skipped elsewhere).
TEST_F(RecorderFailure, FullDiskEndsTheShowWithinASecondAndKeepsWhatFits) {
  const fs::path small = dir_ / "small";
  fs::create_directories(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  const fs::path mp4 = small / "show.mp4";
  const Run run = RecordNoise(mp4, false, 0, true, 0);
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_GE(run.late_ms, 0);
  EXPECT_LT(run.late_ms, 1000);
  EXPECT_EQ(Lines(run.err), 1) << run.err;
  EXPECT_NE(run.err.find("hostprobe: recording failed: no space left on device; " + mp4.string() + " keeps the first "),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(ProcessesOf(real_ffmpeg_, tag_).empty());
  const double kept = KeptSeconds(run.err);
  EXPECT_GE(kept, 1.9) << run.err;
  ExpectPlayablePrefix(mp4, kept, "tmpfs");
}

}  // namespace
