#include "dos/keyboard.h"

#include "dos/clock.h"
#include "dos/trace.h"
#include "pc/key_queue.h"
#include "pc/machine.h"

namespace dos {
namespace {

// --autoplay: a scene that has waited this long for a key gets Esc, so an
// unattended show runs to its end.
void PollAutoplay(pc::Machine& pc) {
  pc::MachineState& s = pc.state();
  // A scene skipped by the host gets its Esc at its first look (pc/key_queue.h);
  // the trace gives the moment exactly, for a --keys run that repeats it.
  if (pc::SkipKeyDue(pc) && pc::KeyQueue(s.keyboard).PushSceneSkip(kEsc)) {
    Trace("skip_key", {{"key", kEsc}, {"ns", s.clock.now_ns}});
    return;
  }
  const std::int64_t after =
      pc.link().unseen.load(std::memory_order_relaxed) ? s.config.runup_autoplay_ns : s.config.autoplay_ns;
  if (after <= 0 || !pc.link().scene[0] || pc::KeyQueue(s.keyboard).Queued()) return;
  if (s.clock.now_ns - s.keyboard.autoplay_since_ns < after) return;
  s.keyboard.autoplay_since_ns = s.clock.now_ns;
  Trace("autoplay_key", {{"key", kEsc}});
  pc::KeyQueue(s.keyboard).Push(kEsc);
}

// The window's hint: the running program looks for a key and finds none.
void NoteEmptyPoll(pc::MachineState& s) { s.keyboard.empty_poll_ns.store(s.clock.now_ns, std::memory_order_relaxed); }

}  // namespace

bool KeyWaiting() {
  pc::Machine& pc = pc::Pc();
  pc::MachineState& s = pc.state();
  Charge(Work::kBiosCall);
  PollAutoplay(pc);
  const bool queued = pc::KeyQueue(s.keyboard).Queued();
  if (!queued) NoteEmptyPoll(s);
  return queued;
}

std::uint8_t ReadKey() {
  pc::Machine& pc = pc::Pc();
  pc::MachineState& s = pc.state();
  std::uint8_t code;
  // Without a window (or while it sees nothing, when its keys are dropped) no
  // key comes but from the script, autoplay or a skip, and all are events:
  // the passes before the next one are charged in one step.
  const bool host_keys = s.config.realtime && !pc.link().unseen.load(std::memory_order_relaxed);
  while (!pc::KeyQueue(s.keyboard).Pop(&code)) {
    NoteEmptyPoll(s);
    if (!host_keys) pc.SkipQuietPasses(pc.cost().idle, /*polls_autoplay=*/true);
    Charge(Work::kIdle);
    PollAutoplay(pc);
  }
  Charge(Work::kBiosCall);
  if (s.keyboard.key_wait_since_ns.load(std::memory_order_relaxed) >= 0)
    s.keyboard.key_wait_since_ns.store(s.clock.now_ns, std::memory_order_relaxed);
  Trace("key", {{"code", code}});
  return code;
}

bool EscPressed() { return KeyWaiting() && ReadKey() == kEsc; }

}  // namespace dos
