// The player's word reaches the machine: PLAY with a module name starts
// the sound device, with an empty tail stops it; a module it cannot use
// gets one line and leaves the device as it was. Then the device as a host
// sees it through the frame packets: the music starts at the frame in
// which the start shows and the samples are the same on every run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dos/clock.h"
#include "hosts/frame_link.h"
#include "hosts/module_player.h"
#include "dos/process_context.h"
#include "dos/sound_device.h"
#include "standins/standins.h"
#include "tests/machine_fixture.h"
#include "tests/music/music_test_support.h"

namespace {

namespace fs = music_test::fs;
using music_test::ModulePath;
using music_test::RmsDb;

// A show directory of its own, made the current directory, as a parent
// program leaves it for its children.
class ShowDirectory {
 public:
  explicit ShowDirectory(const std::string& name) : dir_(fs::path(testing::TempDir()) / name), old_(fs::current_path()) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  ~ShowDirectory() {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  void Put(const std::string& name, const std::string& bytes) { std::ofstream(dir_ / name, std::ios::binary) << bytes; }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_, old_;
};

struct PlayOutcome {
  int code;
  std::string console;
};

PlayOutcome Play(const std::string& tail) {
  platform::Process().command_tail = tail;
  testing::internal::CaptureStdout();
  const int code = testing_support::TestMachine::ExitCodeOf([&] { throw platform::ProgramExit{RunPlay()}; });
  platform::FlushConsoleCopy();
  return {code, testing::internal::GetCapturedStdout()};
}

TEST(Play, StartsTheModuleAndStopsIt) {
  testing_support::TestMachine pc;
  ShowDirectory show("play_start_stop");
  show.Put("DRUMDEMO.MOD", music_test::Slurp(ModulePath()));
  const platform::SoundDeviceState& sound = pc.state().sound;

  const std::int64_t before = platform::VirtualNow();
  PlayOutcome r = Play(" DRUMDEMO.MOD");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.console, "");  // quiet: the boot screen stays as it is
  EXPECT_TRUE(sound.playing);
  EXPECT_EQ(sound.serial, 1u);
  EXPECT_EQ(std::string(sound.module_path), (show.path() / "DRUMDEMO.MOD").string());
  // Loading the module took the time a read of the file takes, and no more.
  const std::int64_t took = platform::VirtualNow() - before;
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
    ShowDirectory show("play_refuses");
    if (c.file) show.Put(c.file, c.bytes);
    const PlayOutcome r = Play(" DRUMDEMO.MOD");
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.console, c.line) << c.what;
    EXPECT_FALSE(pc.state().sound.playing) << c.what;
    EXPECT_EQ(pc.state().sound.serial, 0u) << c.what;
  }
}

// Samples at 48 kHz up to the start of frame f (frames at 25175000 / 359200 Hz).
std::size_t SamplesBefore(std::uint64_t f) { return f * 48000 * 359200 / 25175000; }

// What a host does with each frame packet: follow the device, then take the
// frame's share of samples (684 or 685).
std::vector<std::int16_t> HostAudio(const std::function<void()>& program) {
  testing_support::TestMachine pc;
  platform::HostLink& link = pc.state().link;
  platform::InitFrameLink(link);
  link.wants_frames = true;
  std::vector<std::int16_t> audio;
  std::atomic<bool> done{false};
  std::thread host([&] {
    platform::ModulePlayer music;
    for (;;) {
      const platform::FramePacket* packet = platform::TakeFrame(link, 20);
      if (!packet) {
        if (done) return;
        continue;
      }
      music.Follow(packet->sound);
      const auto n = static_cast<int>(SamplesBefore(packet->number + 1) - SamplesBefore(packet->number));
      const std::size_t at = audio.size();
      audio.resize(at + 2 * static_cast<std::size_t>(n));
      music.Render(audio.data() + at, n);
      platform::ReleaseFrame(link);
    }
  });
  program();
  done = true;
  host.join();
  link.wants_frames = false;
  platform::DestroyFrameLink(link);
  return audio;
}

TEST(SoundDevice, HostsHearTheMusicFromTheFrameItStartsUntilItStops) {
  auto program = [] {
    platform::Delay(500);
    ASSERT_TRUE(platform::StartModule(ModulePath()));
    platform::Delay(3000);
    platform::StopModule();
    platform::Delay(1000);
  };
  const std::vector<std::int16_t> a = HostAudio(program);
  const std::size_t frames = a.size() / 2;
  ASSERT_NEAR(static_cast<double>(frames), 4.5 * 48000, 48000 * 0.05);

  // Silence before the start; music from the first frame whose retrace
  // comes after it, sample for sample the song's beginning; silence again
  // from the frame after the stop.
  // Retraces: frame 34 at 0.4982 s, 35 at 0.5125 s; 244 at 3.4945 s, 245 at 3.5088 s.
  const std::size_t start = SamplesBefore(35), stop = SamplesBefore(245);
  EXPECT_EQ(RmsDb(a, 0, start), -200);
  EXPECT_GT(RmsDb(a, start, stop), -25);
  EXPECT_EQ(RmsDb(a, stop, frames), -200);
  platform::ModulePlayer direct;
  std::string error;
  ASSERT_TRUE(direct.Start(ModulePath(), &error)) << error;
  std::vector<std::int16_t> song(2 * (stop - start));
  direct.Render(song.data(), static_cast<int>(stop - start));
  EXPECT_TRUE(std::equal(song.begin(), song.end(), a.begin() + 2 * static_cast<std::ptrdiff_t>(start)));

  // The same run again: the same samples.
  EXPECT_TRUE(HostAudio(program) == a);
}

}  // namespace
