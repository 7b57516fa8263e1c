// The browser host's pacing and polls: the program sleeps while ahead of the
// wall clock, and at each poll takes the page's requests (keys, next scene,
// frame step, fast forward, a jump), tells it the title line, the hint for a
// scene waiting for a key and an unseen run's progress, and yields to it at
// least every kYieldMs; while the page is paused it holds here, so virtual
// time stands still.
#include <emscripten.h>

#include <cstring>

#include "hosts/launch/scene_list.h"
#include "hosts/launch/scene_restart.h"
#include "hosts/web/web_page.h"
#include "hosts/web/web_state.h"
#include "pc/key_queue.h"
#include "pc/run_control.h"

namespace hosts::web {
namespace {

constexpr double kYieldMs = 12;  // the page gets its thread back at least this often
constexpr double kProgressMs = 100;  // how often an unseen run tells the page how far it is
constexpr unsigned kPausedSliceMs = 20;  // how often a paused run asks the page again
constexpr std::int64_t kHintAfterNs = 20000000000;  // virtual: a scene's wait for a key before the hint

// How far an unseen run is (a Page Down, a jump or --scene's run-up), at
// most every kProgressMs, and once when it ends: the picture stands still
// meanwhile, the page says why.
void TellProgress(bool force) {
  const SceneSkipProgress p = SceneSkipNow(*g_host.show);
  if (!p.active && !g_host.told_unseen) return;
  const double now = emscripten_get_now();
  if (p.active && p.active == g_host.told_unseen && !force && now - g_host.last_progress_ms < kProgressMs) return;
  g_host.told_unseen = p.active;
  g_host.last_progress_ms = now;
  web_progress(p.active, p.heading.c_str(), p.scenes_to_go, p.passing.c_str(), p.virtual_s);
}

// Paused, the program waits at a poll, between two of its steps: nothing of
// its own is cut short, and its pacing starts afresh from the resume. A
// frame step lets the program on until its next frame has gone out.
void HoldWhilePaused() {
  pc::MachineState& state = g_host.show->machine;
  pc::HostLink& link = g_host.show->link;
  if (!web_paused()) {
    g_host.stepping = false;
    link.memory_every = g_requests.xray ? kPanelEvery : 0;
    return;
  }
  if (g_host.stepping && state.clock.frames < g_host.hold_at_frame) return;
  g_host.stepping = false;
  bool held = false;
  while (web_paused() && !link.quit.load() && !g_requests.jump && !g_requests.restart) {
    // The panel follows every frame while paused, as the window's.
    link.memory_every = g_requests.xray ? 1 : 0;
    if (g_requests.steps > 0) {
      --g_requests.steps;
      g_host.stepping = true;
      g_host.hold_at_frame = state.clock.frames + 1;
      break;
    }
    held = true;
    emscripten_sleep(kPausedSliceMs);
  }
  link.memory_every = g_requests.xray ? (web_paused() ? 1 : kPanelEvery) : 0;
  if (held) state.clock.off_wall_clock = true;
  g_host.last_yield_ms = emscripten_get_now();
}

// A scene that has looked for a key for 20 virtual seconds and found none
// gets a hint, as in the window: many wait for Esc for ever.
void WatchForAWaitingScene() {
  const pc::KeyboardState& k = g_host.show->machine.keyboard;
  const std::int64_t since = k.key_wait_since_ns.load(std::memory_order_relaxed);
  const std::int64_t polled = k.empty_poll_ns.load(std::memory_order_relaxed);
  const std::int64_t now = g_host.show->machine.clock.now_ns;
  if (since < 0 || since == g_host.hint_given_for || now - since < kHintAfterNs) return;
  if (polled < since || now - polled > 1000000000) return;  // not looking for a key now
  g_host.hint_given_for = since;
  web_hint();
}

}  // namespace

void Sleep(std::int64_t ns) {
  emscripten_sleep(static_cast<unsigned>(ns / 1000000));
  g_host.last_yield_ms = emscripten_get_now();
}

void Poll() {
  HoldWhilePaused();
  pc::ShowState& show = *g_host.show;
  pc::HostLink& link = show.link;
  const bool unseen = link.unseen.load(std::memory_order_relaxed);
  pc::KeyQueue queue(show.machine.keyboard);
  // Keys of the page are dropped on the unseen way to a scene, as the window's.
  for (int code; (code = web_take_key()) >= 0;)
    if (!unseen) queue.Push(static_cast<std::uint8_t>(code));
  // Page Down, in every scene and between them; presses add up, unseen or not.
  bool pressed = false;
  for (; g_requests.skips > 0; --g_requests.skips) pressed |= RequestNextScene(show) > 0;
  if (g_requests.fast != g_host.fast) {
    g_host.fast = g_requests.fast;
    pc::SetUnpaced(link, g_host.fast);
  }
  if (g_requests.restart) {
    g_requests.restart = false;
    RequestSceneRestart(show);  // nothing while unseen: no scene is on screen yet
  }
  if (g_requests.jump) {
    int running = 0;
    link.quit.compare_exchange_strong(running, kSceneRestartQuit);
  }
  const std::uint32_t serial = link.title_serial.load(std::memory_order_acquire);
  if (serial != g_host.title_serial) {
    g_host.title_serial = serial;
    char program[sizeof link.program + 1] = {}, scene[sizeof link.scene + 1] = {};
    std::memcpy(program, link.program, sizeof link.program);
    std::memcpy(scene, link.scene, sizeof link.scene);
    g_host.program = program;
    g_host.scene = scene;
    web_title(program, scene, link.unseen.load(std::memory_order_relaxed));
  }
  if (!unseen) WatchForAWaitingScene();
  const double now = emscripten_get_now();
  const bool yield_due = now - g_host.last_yield_ms >= kYieldMs;
  if (pressed || yield_due || unseen != g_host.told_unseen) TellProgress(pressed);
  if (yield_due) {
    emscripten_sleep(0);
    g_host.last_yield_ms = emscripten_get_now();
  }
}

}  // namespace hosts::web
