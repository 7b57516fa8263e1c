// The whole show as a program: kambrel run headless in a scratch show
// directory, checked through its trace, its output and its exit code.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/show_files.h"

namespace {

using testing_support::ScratchDir;

// One headless run of the show as RunShow gathers it; events holds only the compact lines Compact
// makes from kambrel's own trace records, in trace order.
struct ShowRun {
  int exit_code = -1;
  std::string output;               // standard output
  std::vector<std::string> events;  // kambrel's own trace, one compact line each
  double virtual_seconds = 0;       // of program_end
};

// Reads one field from a JSON trace line by pattern, not by parsing. A quoted string comes back
// without its quotes and with backslash escapes left as they are, a number comes back as its text,
// and an absent field gives an empty string.
std::string Field(const std::string& line, const std::string& name) {
  const std::regex re("\"" + name + "\":(\"((?:[^\"\\\\]|\\\\.)*)\"|(-?[0-9.]+))");
  std::smatch m;
  if (!std::regex_search(line, m, re)) return {};
  return m[2].matched ? m[2].str() : m[3].str();
}

// "scene_begin BootScreen", "program_skipped PLAY.EXE| DRUMDEMO.MOD",
// "program_exit ROCKET.EXE| 1", "mode_set text", "program_end 0".
std::string Compact(const std::string& line) {
  const std::string event = Field(line, "event");
  if (event == "scene_begin" || event == "scene_end") return event + " " + Field(line, "scene");
  // Start and skip lines join file and tail with a bar, so an empty tail leaves the line ending in
  // a bar, as in "program_skipped ROCKET.EXE|".
  if (event == "program_skipped" || event == "program_start") return event + " " + Field(line, "file") + "|" + Field(line, "tail");
  if (event == "program_exit") return event + " " + Field(line, "file") + "|" + Field(line, "tail") + " " + Field(line, "code");
  if (event == "mode_set") return event + " " + Field(line, "mode");
  if (event == "program_begin" || event == "program_end") return event + (event == "program_end" ? " " + Field(line, "code") : "");
  return {};
}

ShowRun RunShow(const std::string& show_dir) {
  ScratchDir out;
  const std::string trace = out / "trace.jsonl";
  const testing_support::RunResult r = testing_support::RunHeadless(
      KAMBREL_PATH, {"--autoplay", "5", "--dir", show_dir, "--trace", trace}, {.merge_output = true});
  ShowRun run;
  run.exit_code = r.code;
  run.output = r.out;
  std::ifstream t(trace);
  for (std::string line; std::getline(t, line);) {
    // Lines from child programs are skipped, so only kambrel's own events reach the expected
    // lists.
    if (Field(line, "program") != "kambrel") continue;
    const std::string c = Compact(line);
    if (!c.empty()) run.events.push_back(c);
    // The program_end record's t field is the virtual length of the show, which the first test
    // bounds to 150..200 seconds.
    if (Field(line, "event") == "program_end") run.virtual_seconds = std::stod(Field(line, "t"));
  }
  return run;
}

// The cards are written here; the built-in scenes' own pictures come from the show.
void WriteCards(const ScratchDir& dir, const std::string& except = {}) {
  // The seed goes up by 40 only when a card is written, so each card gets its own pixels (40, 80,
  // 120, ...) wrapping past 255. Leaving one card out shifts the seeds of those after it.
  std::uint8_t seed = 0;
  for (const std::string& name : testing_support::TitleCardNames())
    if (name != except)
      testing_support::WriteWux01(dir / name, testing_support::CardPalette(), testing_support::CardPixels(seed += 40));
  // The built-in scenes' pictures are copied from the directory holding the kambrel binary;
  // copy_file throws if one is absent there.
  const std::filesystem::path shipped = std::filesystem::path(KAMBREL_PATH).parent_path();
  for (const char* name : {"KEP.WUX", "PLASMA.WUX", "KEP3.WUX", "SARKANY1.WUX", "SARKANY2.WUX", "T1.WUX", "T2.WUX"})
    std::filesystem::copy_file(shipped / name, dir / name);
}

std::vector<std::string> Scenes(std::vector<std::string> names) {
  std::vector<std::string> lines;
  for (const std::string& n : names) {
    lines.push_back("scene_begin " + n);
    lines.push_back("scene_end " + n);
  }
  return lines;
}

void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
}

const std::string kGraphics = "mode_set 320x200x256";
const std::string kText = "mode_set text";

std::vector<std::string> Card(const std::string& name) {
  return {"scene_begin TitleCard " + name, "scene_end TitleCard " + name};
}

// The running order as the trace shows it with no child program present.
// A built-in scene adds its begin and end lines where it runs.
std::vector<std::string> ExpectedWithoutChildren() {
  // The mode_set lines mark the switches between text and 320x200 graphics around the skipped
  // programs and the cards. A test that starts children swaps only the skip lines.
  std::vector<std::string> e;
  auto add = [&](std::vector<std::string> lines) { e.insert(e.end(), lines.begin(), lines.end()); };
  add({"program_begin", "scene_begin BootScreen", kGraphics, kText, "scene_end BootScreen"});
  add({"program_skipped PLAY.EXE| DRUMDEMO.MOD", kGraphics});
  add(Scenes({"LogoSpin"}));
  add({"program_skipped ROCKET.EXE|", kText});
  add({kGraphics});
  add(Card("KAMBREL.WUX"));
  add({kText, "program_skipped INTRO.EXE|", kGraphics});
  add(Card("VECTORS.WUX"));
  add(Scenes({"VectorScene1", "VectorScene2", "VectorScene3"}));
  add(Card("PLASMAP.WUX"));
  add(Scenes({"WarpFull", "WarpAlternate", "WarpInterlaced", "WarpPlasma", "WarpCoarse"}));
  add(Card("SCROLLS.WUX"));
  add(Scenes({"DragonScroll"}));
  add({kText, kGraphics});
  add(Scenes({"PictureRoll"}));
  add({kText});
  add({"program_skipped ORBLET1.EXE|", "program_skipped ORBLET2.EXE|", "program_skipped ORBLET3.EXE|", kGraphics});
  add(Card("SHADEBBS.WUX"));
  add({kText, "program_skipped GLOWDAB.EXE|", kGraphics});
  add(Card("SURFACE.WUX"));
  add({"program_skipped GRAFA2.EXE|", "program_skipped GRAFA3.EXE|", "program_skipped GRAFA8.EXE|",
       "program_skipped GRAFA9.EXE|", kText, kGraphics});
  add(Card("THEEND.WUX"));
  add({kText, "program_skipped FINROLL.EXE|", "program_skipped PLAY.EXE|", "program_end 0"});
  return e;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(RunList, WithEveryChildAbsentPlaysBootScreenAndAllCardsInOrderAndExits0) {
  ScratchDir show;
  WriteCards(show);
  const ShowRun run = RunShow(show.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Joined(run.events), Joined(ExpectedWithoutChildren()));
  EXPECT_NE(run.output.find("Uploading design modules ....."), std::string::npos);
  // Boot screen (~36 s), seven cards of 6 to 8 s, and eleven scenes of 5 to 12 s
  // with autoplay at 5 s.
  EXPECT_GT(run.virtual_seconds, 150);
  EXPECT_LT(run.virtual_seconds, 200);
  RecordProperty("virtual_seconds", std::to_string(run.virtual_seconds));
}

TEST(RunList, MissingCardEndsTheShowWithTheDispatchersLineInGraphicsMode) {
  ScratchDir show;
  WriteCards(show, "SCROLLS.WUX");
  const ShowRun run = RunShow(show.path());
  // A missing SCROLLS.WUX ends the whole program with code 1, right after WarpCoarse, the scene
  // before that card.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("\nI/O error or File not WUX01,WUX03 or WUX04 !\n"), std::string::npos) << run.output;
  ASSERT_GE(run.events.size(), 3u);
  // Only the last three events are compared: the card's begin is followed by program_end 1, with
  // no scene_end or mode_set between them.
  const std::vector<std::string> tail(run.events.end() - 3, run.events.end());
  // Nothing after the card's start but the end: the graphics mode stays on,
  // and the music is not stopped.
  EXPECT_EQ(tail, (std::vector<std::string>{"scene_end WarpCoarse", "scene_begin TitleCard SCROLLS.WUX",
                                            "program_end 1"}));
}

TEST(RunList, ChildrenThatFailOrCrashDoNotStopTheShow) {
  ScratchDir show;
  WriteCards(show);
  // Records its own process group and its parent's, then fails.
  WriteScript(show / "rocket",
              "read -r pid comm state ppid pgrp rest < /proc/$$/stat\n"
              "read -r p2 c2 s2 pp2 parent_pgrp rest2 < /proc/$ppid/stat\n"
              "echo \"$pid $pgrp $parent_pgrp $*\" > rocket.ran\nexit 1");
  // intro kills itself with SIGSEGV, signal 11, which the expectations below report as code 139 =
  // 128 + 11.
  WriteScript(show / "intro", "kill -SEGV $$");
  WriteScript(show / "glowdab", "exit 0");
  const ShowRun run = RunShow(show.path());
  EXPECT_EQ(run.exit_code, 0) << run.output;

  std::vector<std::string> want = ExpectedWithoutChildren();
  auto replace = [&](const std::string& skipped, std::vector<std::string> with) {
    auto it = std::find(want.begin(), want.end(), skipped);
    ASSERT_NE(it, want.end()) << skipped;
    // erase returns the place after the skipped line, so the start and exit lines go where the
    // skip was. The ASSERT inside the lambda returns from the lambda only.
    it = want.erase(it);
    want.insert(it, with.begin(), with.end());
  };
  replace("program_skipped ROCKET.EXE|", {"program_start ROCKET.EXE|", "program_exit ROCKET.EXE| 1"});
  replace("program_skipped INTRO.EXE|", {"program_start INTRO.EXE|", "program_exit INTRO.EXE| 139"});
  replace("program_skipped GLOWDAB.EXE|", {"program_start GLOWDAB.EXE|", "program_exit GLOWDAB.EXE| 0"});
  EXPECT_EQ(Joined(run.events), Joined(want));

  // The child ran in its own process group, with the machine handed over.
  std::ifstream ran(show / "rocket.ran");
  long pid = 0, pgrp = 0, parent_pgrp = 0;
  std::string args;
  ran >> pid >> pgrp >> parent_pgrp;
  std::getline(ran, args);
  // pgrp equal to pid means the child leads a process group of its own, and that group differs
  // from the show's.
  EXPECT_EQ(pgrp, pid);
  EXPECT_NE(pgrp, parent_pgrp);
  EXPECT_NE(args.find("--machine-fd="), std::string::npos) << args;
}

bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string p, comm, state;
  // The third field of /proc/PID/stat is the process state. An unreadable file counts as dead, and
  // a zombie (Z) or dead (X) process counts as gone too.
  if (!(stat >> p >> comm >> state)) return false;
  return state != "Z" && state != "X";
}

TEST(RunList, AChildDiesWithTheShow) {
  ScratchDir show;
  WriteCards(show);
  // exec keeps the pid written to intro.pid as the pid of sleep, so the test watches the very
  // process that would linger.
  WriteScript(show / "intro", "echo $$ > intro.pid\nexec sleep 60");
  testing_support::Process kambrel({KAMBREL_PATH, "--headless", "--dir", show.path()});
  ASSERT_GT(kambrel.pid(), 0);
  pid_t child = 0;
  // Polls up to 600 times at 50 ms, about 30 seconds, until intro has started and is alive.
  for (int i = 0; i < 600 && !child; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream f(show / "intro.pid");
    long v = 0;
    if (f >> v && Alive(static_cast<pid_t>(v))) child = static_cast<pid_t>(v);
  }
  ASSERT_NE(child, 0) << "the show never started intro";
  kambrel.Signal(SIGKILL);  // the show alone: its child is in a group of its own
  ASSERT_TRUE(kambrel.Wait(5000).has_value());
  bool gone = false;
  // Gives the child up to 100 checks 20 ms apart, about 2 seconds, to die after the show is
  // killed.
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = !Alive(child);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "intro outlived the show";
  // Kills the leftover sleep, so a failing run does not leave it behind for 60 seconds.
  if (!gone) kill(child, SIGKILL);
}

}  // namespace
