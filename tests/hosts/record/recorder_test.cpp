// The recorder, run for real: frame count, sound length and pitch, sync,
// mode changes, sizes, rates, a missing ffmpeg, an output that is no file
// and an interrupted recording.
// Encoders that fail on the way are in recorder_failure_test.cpp.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ffprobe.h"
#include "tests/support/run_program.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr double kFps = 25175000.0 / 359200.0;  // 70.086

class Recorder : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  }
  // Runs the probe in `mode` with `args`; its exit code (-1 on a hang).
  int RunProbe(const std::string& mode, std::vector<std::string> args, std::vector<std::string> env = {},
               int timeout_ms = 60000) {
    args.insert(args.begin(), HOSTPROBE_PATH);
    env.push_back("HOSTPROBE_MODE=" + mode);
    const RunResult r = RunProgram(args, {.cwd = scratch_.path(), .env = env, .timeout_ms = timeout_ms});
    err_ = r.err;
    out_ = r.out;
    return r.timed_out ? -1 : r.code;
  }
  // Last "t" of the trace: the virtual time the run ended.
  double TraceEnd(const fs::path& trace) {
    const std::string t = ReadFile(trace.string());
    const std::size_t at = t.rfind("{\"t\":");
    return at == std::string::npos ? -1 : std::stod(t.substr(at + 5));
  }
  // The whole sound track as 48 kHz mono.
  std::vector<std::int16_t> Sound(const fs::path& file) {
    const fs::path raw = dir_ / "sound.raw";
    RunProgram({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "s16le",
         raw.string()});
    const std::string bytes = ReadFile(raw.string());
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
  }
  // Mean luma of every video frame.
  std::vector<double> Brightness(const fs::path& file) {
    const fs::path raw = dir_ / "luma.raw";
    // Every frame as stored: the time line starts with the sound's priming,
    // before the first frame, and must not make ffmpeg repeat that frame.
    RunProgram({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-map", "0:v:0", "-fps_mode", "passthrough",
                "-vf", "scale=16:12", "-f", "rawvideo", "-pix_fmt", "gray", raw.string()});
    const std::string bytes = ReadFile(raw.string());
    std::vector<double> mean;
    for (std::size_t at = 0; at + 192 <= bytes.size(); at += 192) {
      double sum = 0;
      for (std::size_t i = 0; i < 192; ++i) sum += static_cast<unsigned char>(bytes[at + i]);
      mean.push_back(sum / 192);
    }
    return mean;
  }
  // One frame at `seconds` as 160x120 RGB.
  std::string FrameAt(const fs::path& file, double seconds) {
    const fs::path raw = dir_ / "frame.raw";
    RunProgram({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(seconds), "-i", file.string(), "-frames:v", "1", "-vf",
         "scale=160:120:flags=neighbor", "-f", "rawvideo", "-pix_fmt", "rgb24", raw.string()});
    return ReadFile(raw.string());
  }
  // Where the sound track ends on the show's time line. It starts before 0
  // by the AAC encoder's priming, which the file's edit list hides.
  double AudioEnd(const fs::path& file) {
    const std::string start = Probe(file.string(), "a:0", "start_time");
    const std::string length = Probe(file.string(), "a:0", "duration");
    return start.empty() || length.empty() ? -1 : std::stod(start) + std::stod(length);
  }
  int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }
  // Bytes read so far by the run's encoder (`tag` in its environment):
  // nearly all of them frames from its input pipe.
  std::int64_t EncoderReadBytes(const std::string& tag) {
    for (pid_t pid : ProcessesOf(fs::canonical(ProgramPath("ffmpeg")).string(), tag)) {
      const std::string io = ReadFile("/proc/" + std::to_string(pid) + "/io");
      const std::size_t at = io.find("rchar: ");
      if (at != std::string::npos) return std::stoll(io.substr(at + 7));
    }
    return 0;
  }

  ScratchDir scratch_;
  const fs::path dir_{scratch_.path()};
  std::string out_, err_;
};

TEST_F(Recorder, EveryFrameAndItsSoundAcrossModeChanges) {
  const fs::path mp4 = dir_ / "modes.mp4", trace = dir_ / "trace.jsonl";
  ASSERT_EQ(RunProbe("modes", {"--record", mp4.string(), "--seed", "1", "--trace", trace.string()}), 0) << err_;
  EXPECT_EQ(out_, "text one\ntext two\n");
  ASSERT_TRUE(fs::exists(mp4));
  EXPECT_EQ(Probe(mp4.string(), "v:0", "codec_name"), "h264");
  EXPECT_EQ(Probe(mp4.string(), "a:0", "codec_name"), "aac");
  EXPECT_EQ(Probe(mp4.string(), "v:0", "width") + "x" + Probe(mp4.string(), "v:0", "height"), "1600x1200");
  EXPECT_EQ(Probe(mp4.string(), "v:0", "r_frame_rate"), "125875/1796");  // 25175000/359200
  EXPECT_EQ(Probe(mp4.string(), "a:0", "sample_rate"), "48000");

  const double virtual_s = TraceEnd(trace);
  ASSERT_GT(virtual_s, 1.4);
  const int frames = std::stoi(Probe(mp4.string(), "v:0", "nb_read_frames", true));
  EXPECT_NEAR(frames, virtual_s * kFps, 1.0);
  const double video_s = std::stod(Probe(mp4.string(), "v:0", "duration"));
  EXPECT_NEAR(video_s, frames / kFps, 0.5 / kFps);
  EXPECT_NEAR(AudioEnd(mp4), video_s, 1 / kFps);

  // Text, then the bars, then text again, in one file.
  const std::string text1 = FrameAt(mp4, 0.25), bars = FrameAt(mp4, 0.8), text2 = FrameAt(mp4, 1.3);
  ASSERT_EQ(bars.size(), 160u * 120 * 3);
  auto pixel = [](const std::string& f, int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(f.data()) + (y * 160 + x) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  auto near = [](std::vector<int> got, std::vector<int> want) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(got[c] - want[c]) > 12) return false;
    return true;
  };
  EXPECT_TRUE(near(pixel(bars, 20, 30), {255, 0, 0}));    // first bar, upper half
  EXPECT_TRUE(near(pixel(bars, 140, 30), {255, 255, 255}));  // last bar
  EXPECT_TRUE(near(pixel(bars, 80, 100), {255, 255, 0}));  // lower half
  for (const std::string* text : {&text1, &text2}) {
    ASSERT_EQ(text->size(), 160u * 120 * 3);
    EXPECT_TRUE(near(pixel(*text, 80, 100), {0, 0, 0}));  // the text screen: black below the lines
  }
}

TEST_F(Recorder, XrayRecordingIs16By9WithThePictureAtTheLeft) {
  const fs::path mp4 = dir_ / "xray.mp4", trace = dir_ / "trace.jsonl";
  ASSERT_EQ(RunProbe("modes", {"--record", mp4.string(), "--xray", "--seed", "1", "--trace", trace.string()}), 0)
      << err_;
  EXPECT_EQ(Probe(mp4.string(), "v:0", "width") + "x" + Probe(mp4.string(), "v:0", "height"), "1280x720");
  const int frames = std::stoi(Probe(mp4.string(), "v:0", "nb_read_frames", true));
  EXPECT_NEAR(frames, TraceEnd(trace) * kFps, 1.0);
  // The bars in the left 3/4 (x 0..119 of 160), the panel's dark ground at the right.
  const std::string bars = FrameAt(mp4, 0.8);
  ASSERT_EQ(bars.size(), 160u * 120 * 3);
  auto pixel = [&](int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(bars.data()) + (y * 160 + x) * 3;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> red = pixel(15, 30), panel = pixel(150, 110);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1] + red[2], 60);
  EXPECT_LT(panel[0] + panel[1] + panel[2], 120);

  // --record-size picks the multiple: 1920x1440 gives twice 1280x720.
  const fs::path big = dir_ / "big.mp4";
  ASSERT_EQ(RunProbe("modes", {"--record", big.string(), "--record-size", "1920x1440", "--xray"}), 0) << err_;
  EXPECT_EQ(Probe(big.string(), "v:0", "width") + "x" + Probe(big.string(), "v:0", "height"), "2560x1440");
}

TEST_F(Recorder, ToneHasItsPitchAndStartsWithItsPicture) {
  const fs::path mp4 = dir_ / "tone.mp4";
  ASSERT_EQ(RunProbe("tone", {"--record", mp4.string(), "--record-size", "640x480"}), 0) << err_;
  EXPECT_EQ(Probe(mp4.string(), "v:0", "width") + "x" + Probe(mp4.string(), "v:0", "height"), "640x480");
  const std::vector<std::int16_t> s = Sound(mp4);
  const std::vector<double> luma = Brightness(mp4);
  ASSERT_GT(s.size(), 48000u);
  ASSERT_GT(luma.size(), 70u);

  std::size_t onset = 0;
  while (onset < s.size() && std::abs(s[onset]) < 1500) ++onset;
  std::size_t lit = 0;
  while (lit < luma.size() && luma[lit] < 128) ++lit;
  ASSERT_LT(onset, s.size());
  ASSERT_LT(lit, luma.size());
  // Decoded samples start with the priming, before 0 on the time line.
  const double audio_start = std::stod(Probe(mp4.string(), "a:0", "start_time"));
  const double onset_s = audio_start + static_cast<double>(onset) / 48000.0;
  // The tone starts right after a retrace; the picture drawn with it shows
  // from the next frame on.
  EXPECT_NEAR(onset_s, lit / kFps, 1.5 / kFps) << "sound at " << onset_s << " s, picture at frame " << lit;
  EXPECT_NEAR(onset_s, 0.3, 0.03);

  // 1193182/1193 Hz: two zero crossings a cycle over 0.4 s inside the tone.
  int crossings = 0;
  const std::size_t from = onset + 2400, to = from + 19200;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
  EXPECT_NEAR(crossings / 0.4 / 2, 1193182.0 / 1193, 5);
  // And silence after it.
  std::size_t loud_after = 0;
  for (std::size_t i = onset + 48000 * 6 / 10; i < s.size(); ++i) loud_after += std::abs(s[i]) > 300;
  EXPECT_EQ(loud_after, 0u);
}

struct ChapterEntry {
  std::string title;
  double start, end;  // seconds
};

// The file's chapters as ffprobe lists them.
std::vector<ChapterEntry> Chapters(const fs::path& file) {
  const RunResult r = RunProgram({"ffprobe", "-v", "error", "-show_entries", "chapter=start_time,end_time:chapter_tags=title",
                                  "-of", "csv=p=0", file.string()});
  std::vector<ChapterEntry> chapters;
  std::size_t at = 0;
  while (at < r.out.size()) {
    const std::size_t end = r.out.find('\n', at);
    const std::string line = r.out.substr(at, end - at);
    at = end == std::string::npos ? r.out.size() : end + 1;
    const std::size_t a = line.find(','), b = line.find(',', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    chapters.push_back({line.substr(b + 1), std::stod(line.substr(0, a)), std::stod(line.substr(a + 1, b - a - 1))});
  }
  return chapters;
}

struct SceneBegin {
  std::string scene;
  double t;  // virtual seconds
};

std::vector<SceneBegin> SceneBegins(const fs::path& trace) {
  std::vector<SceneBegin> begins;
  const std::string text = ReadFile(trace.string());
  for (std::size_t at = text.find("\"scene_begin\""); at != std::string::npos;
       at = text.find("\"scene_begin\"", at + 1)) {
    const std::size_t line = text.rfind("{\"t\":", at);
    const std::size_t name = text.find("\"scene\":\"", at) + 9;
    begins.push_back({text.substr(name, text.find('"', name) - name), std::stod(text.substr(line + 5))});
  }
  return begins;
}

// Virtual seconds of frame 0's retrace: the recording's time 0 when it starts at power-on.
constexpr double kFirstRetraceS = 412 * 800 / 25175000.0;

// Where a colour scene's picture is in a 160x120 RGB frame: R, G and B.
std::vector<int> Middle(const std::string& frame) {
  const auto* p = reinterpret_cast<const unsigned char*>(frame.data()) + (60 * 160 + 80) * 3;
  return frame.size() == 160u * 120 * 3 ? std::vector<int>{p[0], p[1], p[2]} : std::vector<int>{};
}

bool Shows(const std::string& frame, const std::string& scene) {
  const std::vector<int> m = Middle(frame);
  if (m.empty()) return false;
  const int want = scene == "Red" ? 0 : scene == "Green" ? 1 : 2;
  for (int c = 0; c < 3; ++c)
    if ((c == want) != (m[c] > 200) || (c != want && m[c] > 40)) return false;
  return true;
}

TEST_F(Recorder, EveryScenesChapterStartsAtItsFirstFrame) {
  const fs::path mp4 = dir_ / "scenes.mp4", trace = dir_ / "trace.jsonl";
  ASSERT_EQ(RunProbe("scenes", {"--record", mp4.string(), "--record-size", "320x240", "--trace", trace.string()}), 0)
      << err_;
  EXPECT_NE(err_.find("3 chapters"), std::string::npos) << err_;
  const std::vector<ChapterEntry> chapters = Chapters(mp4);
  const std::vector<SceneBegin> begins = SceneBegins(trace);
  ASSERT_EQ(begins.size(), 3u);
  ASSERT_EQ(chapters.size(), begins.size());
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const ChapterEntry& c = chapters[i];
    EXPECT_EQ(c.title, begins[i].scene);
    // The first frame after the begin; chapters count whole milliseconds, rounded up.
    const double late = c.start - (begins[i].t - kFirstRetraceS);
    EXPECT_GT(late, 0) << c.title;
    EXPECT_LE(late, 1 / kFps + 0.001) << c.title;
    EXPECT_GT(c.end, c.start);
    // A player seeking to the chapter shows the scene.
    EXPECT_TRUE(Shows(FrameAt(mp4, c.start), c.title)) << c.title << " at " << c.start;
  }
  // The file still has its sound in step: chapters change no time stamp.
  EXPECT_EQ(Probe(mp4.string(), "v:0", "start_time"), "0.000000");
  const double video_s = std::stod(Probe(mp4.string(), "v:0", "duration"));
  EXPECT_NEAR(AudioEnd(mp4), video_s, 1 / kFps);
}

TEST_F(Recorder, AtSixtyFramesASecondEachFrameShowsWhatIsOnScreenThen) {
  const fs::path mp4 = dir_ / "sixty.mp4", trace = dir_ / "trace.jsonl";
  ASSERT_EQ(RunProbe("scenes", {"--record", mp4.string(), "--record-size", "320x240", "--record-rate", "60",
                                "--trace", trace.string()}),
            0)
      << err_;
  EXPECT_EQ(Probe(mp4.string(), "v:0", "r_frame_rate"), "60/1");
  const int frames = std::stoi(Probe(mp4.string(), "v:0", "nb_read_frames", true));
  const double virtual_s = TraceEnd(trace);
  EXPECT_NEAR(frames, virtual_s * 60, 1.5);
  const double video_s = std::stod(Probe(mp4.string(), "v:0", "duration"));
  EXPECT_NEAR(video_s, frames / 60.0, 0.5 / 60);
  EXPECT_NEAR(AudioEnd(mp4), video_s, 1 / 60.0);

  // Output frame j shows emulated frame floor(j * 70.086 / 60), as the
  // same run recorded at the machine's own rate has it.
  const fs::path exact = dir_ / "exact.mp4";
  ASSERT_EQ(RunProbe("scenes", {"--record", exact.string(), "--record-size", "320x240"}), 0) << err_;
  const std::vector<double> at60 = Brightness(mp4), at70 = Brightness(exact);
  ASSERT_EQ(static_cast<int>(at60.size()), frames);
  int changes = 0;
  for (int j = 0; j < frames; ++j) {
    const std::size_t k = static_cast<std::size_t>(static_cast<std::int64_t>(j) * 25175000 / (359200 * 60));
    ASSERT_LT(k, at70.size());
    EXPECT_NEAR(at60[j], at70[k], 1.0) << "output frame " << j << ", emulated frame " << k;
    changes += j > 0 && std::abs(at60[j] - at60[j - 1]) > 10;
  }
  EXPECT_EQ(changes, 2);  // red to green to blue: the comparison saw the scenes change
  const std::vector<ChapterEntry> chapters = Chapters(mp4);
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_TRUE(Shows(FrameAt(mp4, chapters[2].start), "Blue"));
}

TEST_F(Recorder, AShowStartedAtASceneIsRecordedFromIt) {
  const fs::path mp4 = dir_ / "green.mp4";
  ASSERT_EQ(RunProbe("scenes", {"--record", mp4.string(), "--record-size", "320x240", "--scene", "green"}), 0) << err_;
  const std::vector<ChapterEntry> chapters = Chapters(mp4);
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0].title, "Green");
  EXPECT_EQ(chapters[0].start, 0);
  EXPECT_EQ(chapters[1].title, "Blue");
  EXPECT_TRUE(Shows(FrameAt(mp4, 0), "Green"));
  const int frames = std::stoi(Probe(mp4.string(), "v:0", "nb_read_frames", true));
  EXPECT_NEAR(frames, 25 + 50, 3);  // Green, Blue and the mode change after them
}

TEST_F(Recorder, MissingFfmpegIsOneLineAndExitCode2) {
  const fs::path mp4 = dir_ / "none.mp4";
  EXPECT_EQ(RunProbe("modes", {"--record", mp4.string()}, {"PATH=/nonexistent"}), 2);
  EXPECT_EQ(Lines(err_), 1) << err_;
  EXPECT_NE(err_.find("ffmpeg"), std::string::npos) << err_;
  EXPECT_TRUE(out_.empty()) << out_;
  EXPECT_FALSE(fs::exists(mp4));
  // An older recording of that name is left as it was.
  const fs::path old = dir_ / "old.mp4";
  { std::ofstream(old) << "an older recording"; }
  EXPECT_EQ(RunProbe("modes", {"--record", old.string()}, {"PATH=/nonexistent"}), 2);
  EXPECT_EQ(ReadFile(old.string()), "an older recording");
}

TEST_F(Recorder, UnwritableFileIsRefusedBeforeTheShowStarts) {
  EXPECT_EQ(RunProbe("modes", {"--record", (dir_ / "no" / "such" / "dir.mp4").string()}), 2);
  EXPECT_EQ(Lines(err_), 1) << err_;
  EXPECT_TRUE(out_.empty()) << out_;
}

TEST_F(Recorder, InterruptedRecordingIsAValidFileAndExit130) {
  // The bars come from a child program: the show must be gone within a
  // second of Ctrl-C; the encoder alone may take longer to close the file.
  const fs::path mp4 = dir_ / "interrupted.mp4";
  const std::string tag = RunTag();
  const std::string probe = fs::canonical(HOSTPROBE_PATH).string();
  Process c({HOSTPROBE_PATH, "--record", mp4.string()}, {.env = {"HOSTPROBE_MODE=parent", tag}});
  ASSERT_TRUE(WaitForProcesses(probe, tag, 2, 20000));
  // Let it record a while (the bars wait for a key that never comes): until
  // the encoder has read 30 frames, however slow a loaded machine makes it.
  constexpr int kTaken = 30;
  constexpr std::int64_t kFrameBytes = 1600 * 1200 * 3 / 2;
  const std::int64_t until = NowMs() + 120000;
  while (EncoderReadBytes(tag) < (kTaken + 1) * kFrameBytes && NowMs() < until && !c.Wait(0)) usleep(20000);
  ASSERT_GE(EncoderReadBytes(tag), (kTaken + 1) * kFrameBytes) << c.err();
  c.SignalGroup(SIGINT);  // as the terminal does: the show's process group
  const std::int64_t sent = NowMs();
  std::int64_t show_gone_ms = -1;
  std::optional<int> code;
  while (!(code = c.Wait(0)) && NowMs() - sent < 15000) {
    std::vector<pid_t> left = ProcessesOf(probe, tag);
    std::erase(left, c.pid());
    if (left.empty() && show_gone_ms < 0) show_gone_ms = NowMs() - sent;
    usleep(5000);
  }
  const std::int64_t exit_ms = NowMs() - sent;
  ASSERT_TRUE(code.has_value());
  if (show_gone_ms < 0) show_gone_ms = exit_ms;
  const std::string err = c.err();
  EXPECT_EQ(*code, 130) << err;
  EXPECT_LT(show_gone_ms, 1000) << err;
  EXPECT_LT(exit_ms, 6500) << err;  // the encoder's finish is bounded too
  EXPECT_TRUE(ProcessesOf(probe, tag).empty());
  const int frames = std::stoi("0" + Probe(mp4.string(), "v:0", "nb_read_frames", true));
  EXPECT_GE(frames, kTaken) << err;  // all it had read, and what was queued for it
  EXPECT_NEAR(AudioEnd(mp4), frames / kFps, 1 / kFps);
  // One line of the recorder's, saying what the file holds, as the file has it; not a failure.
  int recorder_lines = 0;
  for (std::size_t at = err.find("hostprobe: record"); at != std::string::npos; at = err.find("hostprobe: record", at + 1))
    ++recorder_lines;
  EXPECT_EQ(recorder_lines, 1) << err;
  EXPECT_EQ(err.find("failed"), std::string::npos) << err;
  const std::string says = "hostprobe: recording stopped: " + mp4.string() + " holds the first ";
  const std::size_t at = err.find(says);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_NEAR(std::stod(err.substr(at + says.size())), frames / kFps, 0.006) << err;
}

TEST_F(Recorder, AtOneFrameASecondTheRecordingEndsWithItsChapters) {
  // Some seconds of sound ahead of the last frames: the encoder only lets
  // them out once the picture's input has ended.
  const fs::path mp4 = dir_ / "slow.mp4", trace = dir_ / "trace.jsonl";
  ASSERT_EQ(RunProbe("swings", {"--record", mp4.string(), "--record-size", "320x240", "--record-rate", "1",
                                "--autoplay", "3", "--trace", trace.string()}),
            0)
      << err_;
  EXPECT_NE(err_.find("2 chapters"), std::string::npos) << err_;
  const std::vector<ChapterEntry> chapters = Chapters(mp4);
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0].title, "SwingOne");
  EXPECT_EQ(chapters[1].title, "SwingTwo");
  EXPECT_EQ(Probe(mp4.string(), "v:0", "r_frame_rate"), "1/1");
  const double virtual_s = TraceEnd(trace);
  EXPECT_NEAR(std::stoi(Probe(mp4.string(), "v:0", "nb_read_frames", true)), virtual_s, 1.0);
  EXPECT_NEAR(AudioEnd(mp4), virtual_s, 1.0);
}

TEST_F(Recorder, APipeOrDeviceIsRefusedAndLeftInPlace) {
  // Chapters need a file that can be read back and replaced.
  const fs::path fifo = dir_ / "pipe.mp4", device = dir_ / "null.mp4";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::vector<fs::path> outputs = {fifo};
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) outputs.push_back(device);  // as root only
  for (const fs::path& out : outputs) {
    EXPECT_EQ(RunProbe("modes", {"--record", out.string()}, {}, 10000), 2) << out;
    EXPECT_EQ(Lines(err_), 1) << err_;
    EXPECT_NE(err_.find("hostprobe: cannot record to " + out.string() + ": "), std::string::npos) << err_;
    EXPECT_TRUE(out_.empty()) << out_;
    const fs::file_status kept = fs::symlink_status(out);
    EXPECT_TRUE(fs::is_fifo(kept) || fs::is_character_file(kept)) << out;
  }
}

TEST_F(Recorder, WithoutADisplayTheShowIsRecordedWithAutoplay) {
  // The testcard waits a second for a key; with no display it is recorded.
  const std::string tag = RunTag();
  const RunResult r = RunProgram({TESTCARD_PATH}, {.cwd = scratch_.path(),
                                            .env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", tag},
                                            .timeout_ms = 60000});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string& err = r.err;
  EXPECT_NE(err.find("no display"), std::string::npos) << err;
  EXPECT_NE(err.find("testcard.mp4"), std::string::npos) << err;
  const fs::path mp4 = dir_ / "testcard.mp4";
  ASSERT_TRUE(fs::exists(mp4));
  EXPECT_GT(std::stoi("0" + Probe(mp4.string(), "v:0", "nb_read_frames", true)), 70);

  // Run again: the first recording stays, the next free name is taken and said.
  const std::string first = ReadFile(mp4.string());
  const RunResult again = RunProgram({TESTCARD_PATH}, {.cwd = scratch_.path(),
                                                      .env = {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", tag},
                                                      .timeout_ms = 60000});
  ASSERT_FALSE(again.timed_out);
  EXPECT_EQ(again.code, 0) << again.err;
  const std::string& err2 = again.err;
  EXPECT_NE(err2.find("recording to testcard-2.mp4 (testcard.mp4 exists)"), std::string::npos) << err2;
  EXPECT_EQ(ReadFile(mp4.string()), first);
  EXPECT_GT(std::stoi("0" + Probe((dir_ / "testcard-2.mp4").string(), "v:0", "nb_read_frames", true)), 70);
}

}  // namespace
