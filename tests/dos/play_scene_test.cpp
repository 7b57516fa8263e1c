// PlayScene: when a scene is announced, built, run, given back and ended, as
// the trace shows it, and what a quit in mid-scene leaves; EscPressed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/types.h"
#include "dos/heap.h"
#include "dos/keyboard.h"
#include "dos/program.h"
#include "dos/session.h"
#include "dos/trace.h"
#include "dos/video_bios_adapter.h"
#include "pc/key_queue.h"
#include "pc/machine.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr std::uint32_t kHeap = 100000;  // room for one frame
std::uint32_t g_free_while_running = 0;   // bytes

// A machine that writes its trace into a scratch directory of its own.
class TracedMachine {
 public:
  TracedMachine() : dir_(scratch_.path()), show_(std::make_unique<pc::ShowState>()) {
    pc::MachineConfig& config = show_->machine.config;
    config.seeded = true;
    config.seed = 1;
    std::snprintf(config.trace_path, sizeof config.trace_path, "%s/trace.jsonl", dir_.c_str());
    dos::SetVideoMode(show_->machine.vga, dos::VideoMode::kText80x25);
    session_ = std::make_unique<dos::DosSession>(show_.get(), "test", kHeap);
  }
  TracedMachine(const TracedMachine&) = delete;
  TracedMachine& operator=(const TracedMachine&) = delete;

  pc::KeyQueue keys() { return pc::KeyQueue(show_->machine.keyboard); }

  // Each trace line as "event" or "event scene".
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    std::ifstream f(dir_ + "/trace.jsonl");
    for (std::string line; std::getline(f, line);) {
      std::string event = Field(line, "event");
      const std::string scene = Field(line, "scene");
      if (!scene.empty()) event += " " + scene;
      out.push_back(event);
    }
    return out;
  }

 private:
  static std::string Field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    return line.substr(from, line.find('"', from) - from);
  }

  testing_support::ScratchDir scratch_;
  std::string dir_;
  std::unique_ptr<pc::ShowState> show_;
  std::unique_ptr<dos::DosSession> session_;
};

// Writes a trace line at each step of its life; Run() ends the program
// with `exit_code` when it is not 0.
template <bool kOnceBuilt>
class StepScene {
 public:
  static constexpr bool kAnnouncedOnceBuilt = kOnceBuilt;

  explicit StepScene(int exit_code) : exit_code_(exit_code) { dos::Trace("built"); }
  ~StepScene() { dos::Trace("given_back"); }
  StepScene(const StepScene&) = delete;
  StepScene& operator=(const StepScene&) = delete;

  void Run() {
    dos::Trace("run");
    g_free_while_running = dos::MaxAvail();
    if (exit_code_) dos::Halt(exit_code_);
  }

 private:
  dos::HeapBlock<graphics::FrameBuffer> frame_;
  int exit_code_;
};

TEST(PlayScene, AnnouncesBeforeBuildingOrOnceBuiltAndEndsAfterTheFramesAreBack) {
  struct Case {
    const char* what;
    void (*play)();
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"announced first",
       [] { dos::PlayScene<StepScene<false>>("Plain", 0); },
       {"scene_begin Plain", "built", "run", "given_back", "scene_end Plain"}},
      {"announced once built",
       [] { dos::PlayScene<StepScene<true>>("Built", 0); },
       {"built", "scene_begin Built", "run", "given_back", "scene_end Built"}},
  };
  for (const Case& c : cases) {
    TracedMachine m;
    c.play();
    EXPECT_EQ(m.Events(), c.events) << c.what;
    EXPECT_EQ(g_free_while_running, kHeap - sizeof(graphics::FrameBuffer)) << c.what;
    EXPECT_EQ(dos::MaxAvail(), kHeap) << c.what;
  }
}

TEST(PlayScene, AQuitInMidSceneGivesTheFramesBackWithoutAnEnd) {
  TracedMachine m;
  const int code = testing_support::TestMachine::ExitCodeOf([] { dos::PlayScene<StepScene<false>>("Quit", 3); });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(m.Events(), (std::vector<std::string>{"scene_begin Quit", "built", "run", "given_back"}));
  EXPECT_EQ(dos::MaxAvail(), kHeap);
}

TEST(Keyboard, EscPressedReadsOneWaitingKeyAndNeverWaits) {
  struct Case {
    std::vector<std::uint8_t> queued;
    std::vector<bool> answers;  // of successive calls
    bool left;                  // a key still waits afterwards
  };
  const Case cases[] = {
      {{}, {false}, false},
      {{'a'}, {false, false}, false},  // the other key is read and dropped
      {{dos::kEsc}, {true, false}, false},
      {{'a', dos::kEsc}, {false, true}, false},
      {{dos::kEsc, 'a'}, {true}, true},  // what follows Esc stays queued
  };
  for (const Case& c : cases) {
    TracedMachine m;
    for (std::uint8_t k : c.queued) m.keys().Push(k);
    std::vector<bool> answers;
    for (std::size_t i = 0; i < c.answers.size(); ++i) answers.push_back(dos::EscPressed());
    EXPECT_EQ(answers, c.answers) << c.queued.size() << " keys queued";
    EXPECT_EQ(m.keys().Queued(), c.left) << c.queued.size() << " keys queued";
  }
}

}  // namespace
