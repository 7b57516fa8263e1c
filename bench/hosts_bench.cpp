// The hosts' per-frame work, as rates: a frame to the recorder's YUV or the
// window's pixels, a frame's sound from the speaker log, and the whole mixer per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "hosts/audio/audio_mixer.h"
#include "hosts/picture/frame_scaler.h"
#include "hosts/audio/speaker_synth.h"
#include "hosts/window/window_picture.h"
#include "pc/machine.h"

namespace {

std::unique_ptr<pc::Frame> TestFrame(int w, int h) {
  auto f = std::make_unique<pc::Frame>();
  f->width = static_cast<std::uint16_t>(w);
  f->height = static_cast<std::uint16_t>(h);
  for (int i = 0; i < 768; ++i) f->palette[i] = static_cast<std::uint8_t>((i * 37) % 64);
  for (int i = 0; i < w * h; ++i) f->pixels[i] = static_cast<std::uint8_t>(i * 7 + i / w);
  return f;
}

// Frames a second the recorder's conversion sustains (arg 0: 320x200, 1: 640x400 text).
void BM_FrameToYuv1600x1200(benchmark::State& state) {
  auto f = state.range(0) ? TestFrame(640, 400) : TestFrame(320, 200);
  hosts::FrameScaler scaler(1600, 1200);
  std::vector<std::uint8_t> yuv(1600 * 1200 * 3 / 2);
  for (auto _ : state) {
    scaler.ToYuv420(*f, yuv.data(), yuv.data() + 1600 * 1200, yuv.data() + 1600 * 1200 * 5 / 4);
    benchmark::DoNotOptimize(yuv.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameToYuv1600x1200)->Arg(0)->Arg(1);

// Frames a second of a wholly changed picture into a 960x720 window (the
// surface path under Xvfb at --scale 3): arg 0: 320x200 (3x across, rows
// blended at 3.6x), 1: 640x400 text (1.5x by 1.8x, blended both ways).
void BM_PictureToWindow960x720(benchmark::State& state) {
  const int w = state.range(0) ? 640 : 320, h = state.range(0) ? 400 : 200;
  std::vector<std::uint32_t> picture(static_cast<std::size_t>(w) * h), pixels(960 * 720);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x010307);
  hosts::FrameScaler scaler(960, 720);
  for (auto _ : state) {
    scaler.Scale32(picture.data(), w, h, w, pixels.data(), 960);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PictureToWindow960x720)->Arg(0)->Arg(1);

// Frames a second of the window's whole path (compose, then scale into a
// 960x720 picture) for a 64x64 object moving across a still 320x200 frame:
// what a vector scene costs, the changed columns only.
void BM_MovingObjectToWindow960x720(benchmark::State& state) {
  auto f = TestFrame(320, 200);
  hosts::PictureComposer composer;
  hosts::Picture picture;
  hosts::FrameScaler scaler(960, 720);
  std::vector<std::uint32_t> pixels(960 * 720);
  std::vector<hosts::RowSpan> written(720);
  composer.Compose(*f, &picture);
  int at = 0;
  for (auto _ : state) {
    at = (at + 3) % 200;
    for (int y = 60; y < 124; ++y)
      for (int x = at; x < at + 64; ++x) f->pixels[y * 320 + x] = static_cast<std::uint8_t>(x + y);
    composer.Compose(*f, &picture);
    scaler.Scale32(picture.pixels.data(), 320, 200, 320, pixels.data(), 960,
                   picture.repaint ? nullptr : picture.changed.data(), written.data());
    picture.ClearChanges();
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovingObjectToWindow960x720);

// Seconds of sound a second: a frame of a 2 kHz tone changed every frame.
void BM_SpeakerFrames(benchmark::State& state) {
  hosts::SpeakerSynth synth(0);
  std::vector<std::int16_t> out;
  std::int64_t t = 0;
  std::uint32_t n = 0;
  for (auto _ : state) {
    const pc::SpeakerEvent e{t + 1000000, 500 + (n++ % 200)};
    t += 14268073;
    out.clear();
    synth.Render(&e, 1, t, &out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["sound_s_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 0.014268, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SpeakerFrames);

}  // namespace
