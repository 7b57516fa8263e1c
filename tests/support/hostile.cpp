// A child that writes into the shared machine what no PC can produce, for
// the tests of the top process's checks. Its command tail names the fault:
// a frame packet of its own making into the ring (the host must end it), or
// state left behind for its parent (the parent must mend it). Good frames
// go out first, as from any program.
#include <semaphore.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "dos/program.h"
#include "dos/program_main.h"
#include "dos/service_state.h"
#include "graphics/mode.h"
#include "pc/machine.h"

namespace {

using pc::FramePacket;
using pc::MachineState;
using pc::ShowState;

// Sends a copy of the machine's next frame with `spoil` applied, then waits
// to be ended: exit code 3 says the host let it through.
template <typename Spoil>
int SendFrame(ShowState& show, Spoil spoil) {
  pc::FrameRing& ring = show.link.frames;
  sem_wait(&ring.free_slots);
  FramePacket& p = ring.slots[ring.write_slot % pc::FrameRing::kSlots];
  p = ring.slots[(ring.write_slot + pc::FrameRing::kSlots - 1) % pc::FrameRing::kSlots];
  p.number = show.machine.clock.frames;
  p.time_ns = pc::Machine::RetraceStart(p.number);
  p.speaker_events = 0;
  spoil(p);
  ++ring.write_slot;
  sem_post(&ring.filled_slots);
  for (int i = 0; i < 100; ++i) usleep(50000);
  return 3;
}

int RunHostile() {
  const std::string fault = dos::CommandTail();
  graphics::OpenGraphics();
  for (int i = 0; i < 5; ++i) graphics::WaitRetrace();
  ShowState& show = dos::Show();
  MachineState& m = show.machine;
  const auto size = [&](int w, int h) {
    return SendFrame(show, [&](FramePacket& p) {
      p.frame.width = static_cast<std::uint16_t>(w);
      p.frame.height = static_cast<std::uint16_t>(h);
    });
  };
  if (fault == "size-16000x16000") return size(16000, 16000);
  if (fault == "size-640x4000") return size(640, 4000);
  if (fault == "size-0x0") return size(0, 0);
  if (fault == "size-negative") return size(-320, 200);
  if (fault == "size-of-no-mode") return size(320, 400);
  if (fault == "time-backwards") return SendFrame(show, [](FramePacket& p) {
      p.number = 1;
      p.time_ns = pc::Machine::RetraceStart(1);
    });
  if (fault == "time-far-forward") return SendFrame(show, [](FramePacket& p) {
      p.number += 100000000;
      p.time_ns = pc::Machine::RetraceStart(p.number);
    });
  if (fault == "time-not-the-frames") return SendFrame(show, [](FramePacket& p) { p.time_ns = LLONG_MAX; });
  if (fault == "speaker-count") return SendFrame(show, [](FramePacket& p) { p.speaker_events = 0xFFFFFFFFu; });
  if (fault == "speaker-time") return SendFrame(show, [](FramePacket& p) {
      p.speaker_events = 1;
      p.events[0] = {LLONG_MIN, 1000};
    });
  if (fault == "palette-component") return SendFrame(show, [](FramePacket& p) { p.frame.palette[300] = 200; });
  if (fault == "module-path") return SendFrame(show, [](FramePacket& p) {
      std::memset(p.sound.module_path, 'x', sizeof p.sound.module_path);
    });
  if (fault == "flag-byte") return SendFrame(show, [](FramePacket& p) {
      const std::uint8_t seven = 7;
      std::memcpy(&p.xray.has_memory, &seven, 1);
    });

  // State left for the parent, as the program ends.
  graphics::CloseGraph();
  if (fault == "keyboard-indices") {
    m.keyboard.head = 1000000;
    m.keyboard.count = 70000;
  } else if (fault == "clock-backwards") {
    m.clock.now_ns = -5;
  } else if (fault == "retrace-count") {
    m.clock.frames += 1000;
  } else if (fault == "speaker-pending") {
    m.speaker.pending = 1000000000;
  } else if (fault == "scene-log") {
    show.scenes.count = 1000000000;
    show.scenes.events[0].time_ns = LLONG_MAX;
    std::memset(show.scenes.events[1].name, 'x', sizeof show.scenes.events[1].name);
  } else if (fault == "dac-position") {
    const int far = 1 << 30;
    std::memcpy(static_cast<void*>(&m.vga.dac), &far, sizeof far);  // its write position
  } else if (fault == "text-cursor") {
    m.vga.bios.cursor_row = 200;
  } else if (fault == "setup") {
    std::memset(m.config.programs_dir, 'x', sizeof m.config.programs_dir);
  } else if (fault == "lock-held") {
    m.keyboard.lock.test_and_set();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return dos::ProgramMain(argc, argv, {"hostile", 32 * 1024, 0}, RunHostile); }
