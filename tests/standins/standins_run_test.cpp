// The stand-ins as processes: a show with and without the player (and with
// the player but no module) shows the same frames; rocket and intro open
// their own mode, end by themselves within 15 s or at Esc, and leave text
// mode behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/music_support.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = music_test::fs;
using testing_support::RunHeadless;
using testing_support::RunResult;
using testing_support::ScratchDir;
using music_test::ShowDir;
using music_test::Slurp;

// Splits text at each newline. A trailing newline adds no empty last entry, because the loop stops
// once at reaches the size. An unterminated last line is kept whole, since find returns npos and
// substr takes the rest. For example, "a\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// A field's raw value in one trace line ("program", "event", "t", ...).
std::string Field(const std::string& line, const std::string& name) {
  // Looks for the key written as `"name":`. A quoted value runs to the next quote, so
  // "program":"rocket" gives rocket. An unquoted one runs to the next comma or brace, so "t":2.01,
  // gives 2.01. A field that is not in the line gives an empty string.
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return {};
  std::size_t from = at + key.size(), to;
  if (line[from] == '"') {
    to = line.find('"', ++from);
  } else {
    to = line.find_first_of(",}", from);
  }
  return line.substr(from, to - from);
}

// The trace of one program with the times taken out.
std::vector<std::string> Events(const std::string& trace, const std::string& program) {
  // Lines of other programs are dropped, as are the start, skipped and exit events. Only the
  // without_player trace is checked for a program_skipped line, so leaving these out lets the
  // three setups compare equal.
  std::vector<std::string> out;
  for (const std::string& line : Lines(trace)) {
    if (Field(line, "program") != program) continue;
    const std::string event = Field(line, "event");
    if (event == "program_start" || event == "program_skipped" || event == "program_exit") continue;
    // Keeps each line from `,"program"` onward, so whatever comes before that key, such as the
    // time, cannot make two runs differ.
    out.push_back(line.substr(line.find(",\"program\"")));
  }
  return out;
}

// The graphics frames (320 wide) in order, each kept once however long it stood.
std::vector<std::string> DistinctGraphicsFrames(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  // Sorting by file name puts the frames in a fixed order, since directory_iterator gives no order
  // of its own.
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const fs::path& f : files) {
    const std::string png = Slurp(f);
    // A PNG has its IHDR tag at byte 12 and its big-endian width at bytes 16 to 19. Only bytes 18
    // and 19 are checked: 320 is 0x0140, so they must be 0x01 and 0x40.
    const bool graphics = png.size() > 24 && png.compare(12, 4, "IHDR") == 0 &&
                          static_cast<unsigned char>(png[18]) == 320 >> 8 &&
                          static_cast<unsigned char>(png[19]) == (320 & 0xFF);
    // Only back-to-back duplicates collapse, so a frame held for several retraces counts once,
    // while a frame that returns later counts again.
    if (graphics && (out.empty() || out.back() != png)) out.push_back(png);
  }
  return out;
}

// Each setup gets its own directory, with symlinks only to what it should have. The show's output
// and exit code must match per setup before the traces and frames are compared.
TEST(ShowWithPlayer, WithoutThePlayerOrItsModuleTheShowIsSilentAndUnchanged) {
  const ScratchDir scratch;
  const fs::path base = scratch.path();
  struct Setup {
    const char* name;
    bool play, module;
    const char* out;
  };
  const Setup kSetups[] = {
      {"with_player", true, true, "Show over.\n"},
      {"without_player", false, true, "Show over.\n"},
      {"without_module", true, false, "PLAY: DRUMDEMO.MOD not found - no music.\nShow over.\n"},
  };
  std::map<std::string, std::string> traces;
  std::map<std::string, std::vector<std::string>> frames;
  for (const Setup& s : kSetups) {
    const fs::path dir = base / s.name;
    fs::create_directories(dir);
    // Without this link the show cannot start PLAY.EXE, and the trace records it as skipped.
    if (s.play) fs::create_symlink(ShowDir() / "play", dir / "play");
    if (s.module) fs::create_symlink(ShowDir() / "DRUMDEMO.MOD", dir / "DRUMDEMO.MOD");
    const RunResult r = RunHeadless(MUSIC_SHOW_PATH, {"--dir", dir.string(), "--frames", (dir / "frames").string(),
                                                      "--trace", (dir / "trace.jsonl").string()});
    EXPECT_EQ(r.code, 0) << s.name << ": " << r.err;
    EXPECT_EQ(r.out, s.out) << s.name;
    traces[s.name] = Slurp(dir / "trace.jsonl");
    frames[s.name] = DistinctGraphicsFrames(dir / "frames");
  }
  // Only the player with its module makes music: started, then stopped.
  const std::string& with = traces["with_player"];
  // The module path in sound_start must lie under this setup's own directory, which ties it to the
  // --dir passed in.
  const std::size_t start = with.find("\"event\":\"sound_start\",\"module\":\"" + (base / "with_player").string() +
                                      "/DRUMDEMO.MOD\"");
  EXPECT_NE(start, std::string::npos) << with;
  // The search for sound_stop begins at the start event, so a stop logged before the start does
  // not count.
  EXPECT_NE(with.find("\"event\":\"sound_stop\"", start), std::string::npos) << with;
  for (const char* silent : {"without_player", "without_module"})
    EXPECT_EQ(traces[silent].find("sound_start"), std::string::npos) << silent;
  EXPECT_NE(traces["without_player"].find("\"event\":\"program_skipped\",\"file\":\"PLAY.EXE\""), std::string::npos);

  // The show itself does and shows the same in all three.
  ASSERT_EQ(frames["with_player"].size(), 101u);  // blank in the mode's palette, blank in the ramp, 99 bands
  for (const char* other : {"without_player", "without_module"}) {
    // Whole sequences of distinct frames are compared byte for byte, not just their counts.
    EXPECT_TRUE(frames[other] == frames["with_player"]) << other;
    EXPECT_EQ(Events(traces[other], "musicshow"), Events(with, "musicshow")) << other;
  }
}

// Names the program file in the show directory and the scene it must log.
struct StandIn {
  const char* program;
  const char* scene;
};
const StandIn kStandIns[] = {{"rocket", "RocketLaunch"}, {"intro", "GroupIntro"}};

// Returns the t of the first line with that event, or -1 when no line has it. stod throws if that
// line has no t field.
double SceneSeconds(const std::string& trace, const std::string& event) {
  for (const std::string& line : Lines(trace))
    if (Field(line, "event") == event) return std::stod(Field(line, "t"));
  return -1;
}

// Each event is reduced to its name, with the mode or scene appended where there is one, and the
// list must equal exactly these six in order.
TEST(StandIns, OpenTheirModeEndByThemselvesUnder15sAndLeaveTextMode) {
  for (const StandIn& s : kStandIns) {
    const ScratchDir scratch;
    const std::string trace = scratch / "trace.jsonl";
    const RunResult r = RunHeadless((ShowDir() / s.program).string(), {"--trace", trace});
    EXPECT_EQ(r.code, 0) << s.program << ": " << r.err;
    EXPECT_EQ(r.out, "") << s.program;
    const std::string t = Slurp(trace);
    std::vector<std::string> events;
    for (const std::string& line : Lines(t)) {
      std::string e = Field(line, "event");
      if (e == "mode_set") e += " " + Field(line, "mode");
      if (e == "scene_begin" || e == "scene_end") e += " " + Field(line, "scene");
      events.push_back(e);
    }
    const std::vector<std::string> expected = {"program_begin",
                                               "mode_set 320x200x256",
                                               std::string("scene_begin ") + s.scene,
                                               std::string("scene_end ") + s.scene,
                                               "mode_set text",
                                               "program_end"};
    EXPECT_EQ(events, expected) << s.program;
    const double length = SceneSeconds(t, "scene_end") - SceneSeconds(t, "scene_begin");
    // The scene must last more than 8 s and less than 15 s, measured from its begin to its end.
    EXPECT_GT(length, 8) << s.program;
    EXPECT_LT(length, 15) << s.program;
  }
}

// Esc is given at 2 s, and scene_end must fall in [2.0, 2.05).
TEST(StandIns, EscEndsThemEarly) {
  for (const StandIn& s : kStandIns) {
    const ScratchDir scratch;
    const std::string trace = scratch / "trace.jsonl";
    const RunResult r = RunHeadless((ShowDir() / s.program).string(), {"--keys", "2:esc", "--trace", trace});
    EXPECT_EQ(r.code, 0) << s.program << ": " << r.err;
    const std::string t = Slurp(trace);
    const double end = SceneSeconds(t, "scene_end");
    EXPECT_GE(end, 2.0) << s.program;
    EXPECT_LT(end, 2.05) << s.program;  // within the frame the key came in
    // Even after an early end, the program must still go back to text mode.
    EXPECT_NE(t.find("\"event\":\"mode_set\",\"mode\":\"text\""), std::string::npos) << s.program;
  }
}

// Rocket runs twice with seed 5, writing frames into a and b. Every file in a must equal the file
// of the same name in b.
TEST(StandIns, ASeededRocketLaunchRepeatsFrameForFrame) {
  const ScratchDir scratch;
  const fs::path base = scratch.path();
  for (const char* run : {"a", "b"}) {
    const RunResult r = testing_support::RunProgram({(ShowDir() / "rocket").string(), "--headless", "--seed", "5", "--frames",
                                              (base / run).string()});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(base / "a")) {
    ASSERT_EQ(Slurp(e.path()), Slurp(base / "b" / e.path().filename())) << e.path().filename();
    ++count;
  }
  // More than 800 frame files are required, so the comparison covers a real run.
  EXPECT_GT(count, 800u);
}

}  // namespace
