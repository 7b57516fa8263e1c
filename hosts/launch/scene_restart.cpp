#include "hosts/launch/scene_restart.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace hosts {
namespace {

// The skip fields lie in memory a child can write: a child that stopped
// holding the lock must not stop the host, so after about 50 ms it is not taken.
class SkipLock {
 public:
  explicit SkipLock(std::atomic_flag& f) : f_(f) {
    for (int tries = 0; f_.test_and_set(std::memory_order_acquire); ++tries) {
      if (tries == 1000) {
        held_ = false;
        return;
      }
      if (tries > 100) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  ~SkipLock() {
    if (held_) f_.clear(std::memory_order_release);
  }
  bool held() const { return held_; }

 private:
  std::atomic_flag& f_;
  bool held_ = true;
};

// A name from the shared segment, whatever a child left there.
template <std::size_t N>
std::string NameIn(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

std::int64_t VirtualNow(const pc::ShowState& show) {
  return __atomic_load_n(&show.machine.clock.now_ns, __ATOMIC_RELAXED);
}

// Under the lock: the run goes unseen from here, if it was not already.
void StartSkip(pc::ShowState& show) {
  pc::HostLink& link = show.link;
  if (!link.skipping.load(std::memory_order_relaxed)) link.skip_since_ns.store(VirtualNow(show));
  link.skipping.store(true, std::memory_order_release);
  link.unseen.store(true, std::memory_order_release);
}

bool Ending(const pc::ShowState& show) { return show.link.quit.load() != 0; }

}  // namespace

void RequestSceneRestart(pc::ShowState& show) {
  pc::HostLink& link = show.link;
  if (link.unseen.load()) return;  // on its way to a scene already: nothing on screen to restart
  int running = 0;
  if (!link.quit.compare_exchange_strong(running, kSceneRestartQuit)) return;
  // The running program may be writing last_scene this moment; the name is
  // taken once the show has stopped (SceneRestartWanted).
  link.restart_wanted = true;
}

bool RequestSceneRestart(pc::ShowState& show, const std::string& scene) {
  pc::HostLink& link = show.link;
  if (scene.empty() || scene.size() >= sizeof link.restart_scene) return false;
  int running = 0;
  if (!link.quit.compare_exchange_strong(running, kSceneRestartQuit)) return false;
  // Only the host writes these, and the show reads them only once it has stopped.
  std::snprintf(link.restart_scene, sizeof link.restart_scene, "%s", scene.c_str());
  link.restart_chosen = true;
  link.restart_wanted = true;
  return true;
}

bool SceneRestartWanted(const pc::ShowState& show, std::string* scene) {
  const pc::HostLink& link = show.link;
  if (!link.restart_wanted || link.quit.load() != kSceneRestartQuit) return false;
  *scene = link.restart_chosen ? NameIn(link.restart_scene) : NameIn(link.last_scene);
  return true;
}

int RequestNextScene(pc::ShowState& show) {
  pc::HostLink& link = show.link;
  if (Ending(show)) return 0;
  SkipLock lock(link.skip_lock);
  if (!lock.held()) return 0;
  // A begin the skip has to reach first: a jump's scene, or --scene's in its run-up.
  const bool named = link.skip_target[0] || (show.machine.config.start_scene[0] && !link.start_settled.load());
  int begins = link.skip_begins.load(std::memory_order_relaxed);
  if (begins < 0 || begins > (1 << 20)) begins = 0;  // nonsense a child left: start again from here
  link.skip_begins.store(begins + 1, std::memory_order_relaxed);
  StartSkip(show);
  return begins + 1 + (named ? 1 : 0);
}

SceneJump RequestSceneJump(pc::ShowState& show, const std::string& scene) {
  pc::HostLink& link = show.link;
  if (scene.empty() || scene.size() >= sizeof link.skip_target || Ending(show)) return SceneJump::kRefused;
  // Backward: a scene this run has begun already.
  const std::uint32_t count = std::min<std::uint32_t>(show.scenes.count, pc::SceneLog::kCapacity);
  for (std::uint32_t i = 0; i < count; ++i) {
    const pc::SceneEvent& e = show.scenes.events[i];
    const std::string begun = NameIn(e.name);
    if (e.begin && strcasecmp(begun.c_str(), scene.c_str()) == 0)
      return RequestSceneRestart(show, begun) ? SceneJump::kBackward : SceneJump::kRefused;
  }
  SkipLock lock(link.skip_lock);
  if (!lock.held()) return SceneJump::kRefused;
  std::snprintf(link.skip_target, sizeof link.skip_target, "%s", scene.c_str());
  link.skip_begins.store(0, std::memory_order_relaxed);
  link.start_settled.store(true, std::memory_order_relaxed);  // --scene's scene, if still ahead, is not wanted now
  StartSkip(show);
  return SceneJump::kForward;
}

SceneSkipProgress SceneSkipNow(const pc::ShowState& show) {
  pc::ShowState& m = const_cast<pc::ShowState&>(show);  // the lock only
  const pc::HostLink& link = show.link;
  SceneSkipProgress p;
  if (!link.unseen.load(std::memory_order_acquire)) return p;
  SkipLock lock(m.link.skip_lock);
  if (!lock.held()) return p;
  p.active = true;
  if (link.skip_target[0])
    p.heading = NameIn(link.skip_target);
  else if (show.machine.config.start_scene[0] && !link.start_settled.load())
    p.heading = NameIn(show.machine.config.start_scene);
  const int begins = link.skip_begins.load(std::memory_order_relaxed);
  p.scenes_to_go = std::max(0, begins) + (p.heading.empty() ? 0 : 1);
  p.passing = NameIn(link.scene);
  const std::int64_t since = link.skip_since_ns.load(std::memory_order_relaxed);
  // A --scene run-up runs from power-on.
  p.virtual_s = static_cast<double>(VirtualNow(show) - std::max<std::int64_t>(since, 0)) / 1e9;
  return p;
}

bool StartSceneMissed(const pc::ShowState& show) {
  const pc::HostLink& link = show.link;
  return show.machine.config.start_scene[0] && !link.start_settled.load() && link.unseen.load() && !link.quit.load();
}

std::vector<std::string> RestartArguments(int argc, char** argv, const std::string& scene) {
  std::vector<std::string> args(argv, argv + argc);
  // Options are read in order and a later --scene wins; --scene "" would be refused.
  std::size_t at = args.size();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") {
      at = i;
      break;
    }
  }
  if (!scene.empty()) {
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(at), "--scene=" + scene);
  } else {
    // From the start: an earlier --scene goes.
    std::vector<std::string> kept{args[0]};
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--scene" && i + 1 < args.size()) {
        ++i;
        continue;
      }
      if (args[i].rfind("--scene=", 0) == 0) continue;
      kept.push_back(args[i]);
    }
    args = kept;
  }
  return args;
}

}  // namespace hosts
