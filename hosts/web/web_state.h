// What the parts of the browser host share: the page's requests, noted by
// the exports (web_exports.cpp) and taken at the program's next poll
// (web_poll.cpp), and the host's state across a run (web_host.cpp), its
// frames (web_frames.cpp) and its polls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/audio/audio_mixer.h"
#include "hosts/xray/xray_panel.h"
#include "pc/show_state.h"

namespace hosts::web {

// As the window's: the panel follows every 4th frame, every frame while paused.
constexpr std::uint32_t kPanelEvery = 4;

// What the page asked for since the program last looked (web_exports.cpp).
struct Requests {
  int skips = 0;        // Page Down presses
  int steps = 0;        // F6 while paused
  bool fast = false;    // F7 held
  bool xray = false;    // the panel is shown
  bool jump = false;    // start again at the scene the page names (web_jump_scene)
  bool restart = false;  // Page Up: the scene begun last, from its start
};

struct WebHost {
  pc::ShowState* show = nullptr;
  std::unique_ptr<AudioMixer> mixer;
  std::vector<std::int16_t> stereo;
  std::unique_ptr<pc::Frame> shown = std::make_unique<pc::Frame>();
  bool has_shown = false;
  bool hashing = false;
  double last_yield_ms = 0;
  std::uint32_t title_serial = ~0u;
  std::string program, scene;  // as the title line names them, for screenshot names
  bool fast = false;           // fast forward as the machine has it
  std::uint64_t hold_at_frame = 0;  // paused: frames up to this one are let through (F6)
  bool stepping = false;
  std::int64_t hint_given_for = -1;  // the key wait (its virtual start) the hint was shown for
  // The x-ray panel: drawn by the window's own code, handed over as RGBA rows.
  std::unique_ptr<XrayPanel> panel;
  std::vector<std::uint32_t> panel_argb;
  std::vector<std::uint8_t> panel_rgba;
  std::vector<std::uint8_t> panel_rows;
  std::uint32_t shots = 0;  // screenshots taken: the next number in their names
  std::int64_t last_number = -1;  // the frame taken last
  bool told_unseen = false;       // the page was last told the run is unseen
  double last_progress_ms = -1e9;
};
extern WebHost g_host;
extern Requests g_requests;

// The machine's InlineHost calls: a frame is out (web_frames.cpp), the
// program sleeps or polls (web_poll.cpp).
void OnFrame();
void Sleep(std::int64_t ns);
void Poll();

}  // namespace hosts::web
