// The player's word reaches the machine: PLAY with a module name starts
// the sound device, with an empty tail stops it; a module it cannot use
// gets one line and leaves the device as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "dos/clock.h"
#include "dos/process_context.h"
#include "dos/sound_device.h"
#include "standins/standins.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/music_support.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = music_test::fs;
using music_test::ModulePath;

// A show directory of its own, made the current directory, as a parent
// program leaves it for its children.
class ShowDirectory {
 public:
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(scratch_ / name, std::ios::binary) << bytes;
  }
  fs::path path() const { return scratch_.path(); }

 private:
  testing_support::ScratchDir scratch_;
  testing_support::InDirectory in_{scratch_.path()};
};

struct PlayOutcome {
  int code;
  std::string console;
};

PlayOutcome Play(const std::string& tail) {
  dos::Process().command_tail = tail;
  testing::internal::CaptureStdout();
  const int code = testing_support::TestMachine::ExitCodeOf([&] { throw pc::ProgramExit{standins::RunPlay()}; });
  dos::FlushConsoleCopy();
  return {code, testing::internal::GetCapturedStdout()};
}

TEST(Play, StartsTheModuleAndStopsIt) {
  testing_support::TestMachine pc;
  ShowDirectory show;
  show.Put("DRUMDEMO.MOD", music_test::Slurp(ModulePath()));
  const pc::SoundDeviceState& sound = pc.state().sound;

  const std::int64_t before = dos::VirtualNow();
  PlayOutcome r = Play(" DRUMDEMO.MOD");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.console, "");  // quiet: the boot screen stays as it is
  EXPECT_TRUE(sound.playing);
  EXPECT_EQ(sound.serial, 1u);
  EXPECT_EQ(std::string(sound.module_path), (show.path() / "DRUMDEMO.MOD").string());
  // Loading the module took the time a read of the file takes, and no more.
  const std::int64_t took = dos::VirtualNow() - before;
  EXPECT_GT(took, 20'000'000);
  EXPECT_LT(took, 100'000'000);

  r = Play("");
  EXPECT_EQ(r.code, 0);
  EXPECT_FALSE(sound.playing);
  EXPECT_EQ(sound.serial, 2u);
  r = Play("   ");  // stopping twice changes nothing
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(sound.serial, 2u);
}

TEST(Play, AModuleItCannotUseGetsOneLineAndNoMusic) {
  const std::string module = music_test::Slurp(ModulePath());
  std::string wrong_tag = module;
  wrong_tag.replace(1080, 4, "ABCD");
  const struct {
    const char* what;
    const char* file;  // nullptr: absent
    std::string bytes;
    const char* line;
  } kCases[] = {
      {"absent", nullptr, "", "PLAY: DRUMDEMO.MOD not found - no music.\n"},
      {"empty", "DRUMDEMO.MOD", "", "PLAY: DRUMDEMO.MOD is not a module - no music.\n"},
      {"unknown signature", "DRUMDEMO.MOD", wrong_tag, "PLAY: DRUMDEMO.MOD is not a module - no music.\n"},
      {"cut short", "DRUMDEMO.MOD", module.substr(0, module.size() - 1),
       "PLAY: DRUMDEMO.MOD is damaged (shorter than its patterns and samples) - no music.\n"},
      {"other name", "OTHER.MOD", module, "PLAY: DRUMDEMO.MOD not found - no music.\n"},
  };
  for (const auto& c : kCases) {
    testing_support::TestMachine pc;
    ShowDirectory show;
    if (c.file) show.Put(c.file, c.bytes);
    const PlayOutcome r = Play(" DRUMDEMO.MOD");
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.console, c.line) << c.what;
    EXPECT_FALSE(pc.state().sound.playing) << c.what;
    EXPECT_EQ(pc.state().sound.serial, 0u) << c.what;
  }
}

// A module that is a FIFO is not read (it would hold the show until someone
// wrote to it): the player behaves as for a missing module, and one line on
// standard error says why.
TEST(Play, AModuleThatIsAFifoIsNeverWaitedFor) {
  testing_support::TestMachine pc;
  ShowDirectory show;
  testing_support::FifoGuard fifo((show.path() / "DRUMDEMO.MOD").string());
  ASSERT_TRUE(fifo.made());
  testing::internal::CaptureStderr();
  const PlayOutcome r = Play(" DRUMDEMO.MOD");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            dos::Process().program + ": DRUMDEMO.MOD is not a regular file; not read\n");
  EXPECT_FALSE(fifo.released()) << "the player waited on the FIFO";
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.console, "PLAY: DRUMDEMO.MOD not found - no music.\n");
  EXPECT_FALSE(pc.state().sound.playing);
}

}  // namespace
