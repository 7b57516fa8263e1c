// Writes DRUMDEMO.MOD, the show's music: a four-channel ProTracker module
// whose samples are synthesised here and whose patterns are composed here.
// A breakbeat drum groove in A minor with a bass line, arpeggiated chords
// and a lead; 32 positions of 7.5 s, then the last one jumps back to the
// second, so the song runs four minutes before it loops.
//
// Usage: make_drumdemo OUT.MOD
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/picture/output_file.h"

namespace {

// --- Pitch -----------------------------------------------------------------

// Paula plays a sample at 3546894.6 / period samples a second (PAL).
constexpr double kPaulaHz = 3546894.6;
// ProTracker's periods at finetune 0, C-1 .. B-3.
constexpr std::array<int, 36> kPeriods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
};
constexpr int kDrumNote = 24;  // C-3: drums are made for this note's rate
double RateOf(int note) { return kPaulaHz / kPeriods[static_cast<std::size_t>(note)]; }  // samples/s

// "A-2", "C#3" -> 0..35
int ParseNote(const std::string& s) {
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  for (int i = 0; i < 12; ++i) {
    if (s.size() == 3 && s.compare(0, 2, kNames[i]) == 0 && s[2] >= '1' && s[2] <= '3') return (s[2] - '1') * 12 + i;
  }
  throw std::runtime_error("bad note " + s);
}

// --- Synthesis -------------------------------------------------------------

constexpr double kTwoPi = 6.283185307179586;

class Noise {  // xorshift32: the same noise on every build
 public:
  double Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return static_cast<double>(s_) / 2147483648.0 - 1.0;  // -1..1
  }

 private:
  std::uint32_t s_ = 0x2545F491u;
};

// One-pole high-pass at `hz` for a signal at `rate`.
class HighPass {
 public:
  HighPass(double hz, double rate) : a_(1.0 / (1.0 + kTwoPi * hz / rate)) {}
  double Step(double x) {
    y_ = a_ * (y_ + x - x_);
    x_ = x;
    return y_;
  }

 private:
  double a_, x_ = 0, y_ = 0;
};

struct Sample {
  std::string name;
  std::vector<std::int8_t> data;
  int volume = 64;       // 0..64
  int loop_start = 0;    // bytes, even
  int loop_length = 0;   // bytes, even; 0: one-shot
};

// Scales to a peak of `peak` (of 127) and rounds to 8 bits.
std::vector<std::int8_t> Quantise(const std::vector<double>& x, double peak = 124) {
  double top = 1e-9;
  for (double v : x) top = std::max(top, std::fabs(v));
  std::vector<std::int8_t> out(x.size() + (x.size() & 1));  // whole words
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<std::int8_t>(std::lround(x[i] / top * peak));
  return out;
}

// Fades the last `ms` of a one-shot to zero so it never ends on a click.
void FadeTail(std::vector<double>& x, double rate, double ms) {
  const std::size_t n = std::min(x.size(), static_cast<std::size_t>(rate * ms / 1000));
  for (std::size_t i = 0; i < n; ++i) x[x.size() - 1 - i] *= static_cast<double>(i) / n;
}

double SoftClip(double x, double drive) { return std::tanh(drive * x) / std::tanh(drive); }

Sample Kick() {
  const double rate = RateOf(kDrumNote);
  std::vector<double> x(static_cast<std::size_t>(rate * 0.34));
  Noise noise;
  double phase = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = i / rate;
    const double hz = 47 + 125 * std::exp(-t / 0.03);  // the thump falls from 172 Hz to 47 Hz
    phase += kTwoPi * hz / rate;
    const double body = std::sin(phase) * std::exp(-t / 0.17) * std::min(1.0, t / 0.0008);
    const double click = 0.35 * noise.Next() * std::exp(-t / 0.0025);
    x[i] = SoftClip(body + click, 1.8);
  }
  FadeTail(x, rate, 20);
  return {"kick", Quantise(x), 64};
}

Sample Snare() {
  const double rate = RateOf(kDrumNote);
  std::vector<double> x(static_cast<std::size_t>(rate * 0.34));
  Noise noise;
  HighPass hp(1200, rate);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = i / rate;
    const double drum = 0.7 * std::sin(kTwoPi * 188 * t) * std::exp(-t / 0.07) +
                        0.3 * std::sin(kTwoPi * 331 * t) * std::exp(-t / 0.04);
    const double wires = 1.1 * hp.Step(noise.Next()) * std::exp(-t / 0.11);
    x[i] = SoftClip(drum + wires, 2.0);
  }
  FadeTail(x, rate, 25);
  return {"snare", Quantise(x), 64};
}

// Hats and the cymbal: noise made bright by two high-passes, plus a few
// inharmonic square partials for the metal.
std::vector<double> Metal(double seconds, double decay, double hp_hz) {
  const double rate = RateOf(kDrumNote);
  std::vector<double> x(static_cast<std::size_t>(rate * seconds));
  Noise noise;
  HighPass hp1(hp_hz, rate), hp2(hp_hz, rate);
  constexpr double kPartials[] = {587.3, 845.1, 1253.6, 1669.0, 2213.7, 3120.4};  // Hz
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = i / rate;
    double metal = 0;
    for (double f : kPartials) metal += std::sin(kTwoPi * f * t) > 0 ? 0.08 : -0.08;
    x[i] = hp2.Step(hp1.Step(noise.Next() + metal)) * std::exp(-t / decay);
  }
  FadeTail(x, rate, 10);
  return x;
}

Sample ClosedHat() { return {"closed hat", Quantise(Metal(0.07, 0.016, 4500)), 40}; }
Sample OpenHat() { return {"open hat", Quantise(Metal(0.42, 0.12, 4000)), 34}; }
Sample Crash() { return {"crash", Quantise(Metal(1.7, 0.55, 2500)), 38}; }

Sample Tom() {
  const double rate = RateOf(kDrumNote);
  std::vector<double> x(static_cast<std::size_t>(rate * 0.42));
  Noise noise;
  double phase = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = i / rate;
    phase += kTwoPi * (118 + 55 * std::exp(-t / 0.06)) / rate;  // Hz at C-3
    x[i] = SoftClip(std::sin(phase) * std::exp(-t / 0.2) + 0.15 * noise.Next() * std::exp(-t / 0.004), 1.4);
  }
  FadeTail(x, rate, 20);
  return {"tom", Quantise(x), 56};
}

// Band-limited cycles of `n` samples: harmonic k has amplitude amp(k).
template <typename Amp>
void AddCycles(std::vector<double>& x, int n, int cycles, double phase_step_ratio, Amp amp) {
  const int harmonics = n / 2 - 1;
  const std::size_t start = x.size();
  x.resize(start + static_cast<std::size_t>(n) * cycles, 0.0);
  for (int c = 0; c < cycles; ++c)
    for (int j = 0; j < n; ++j) {
      const double theta = kTwoPi * phase_step_ratio * (c * n + j) / n;
      double v = 0;
      for (int k = 1; k <= harmonics; ++k) v += amp(c, k) * std::sin(k * theta);
      x[start + static_cast<std::size_t>(c * n + j)] += v;
    }
}

// A saw whose brightness closes over the attack, then one steady cycle
// block that loops: a plucked, round bass. 64 samples a cycle, so A-1
// sounds at 109 Hz.
Sample Bass() {
  constexpr int kN = 64, kAttack = 36, kLoop = 4;
  auto brightness = [](int c) { return c >= kAttack ? 2.2 : 9.0 - 6.8 * c / kAttack; };  // harmonics
  std::vector<double> x;
  AddCycles(x, kN, kAttack + kLoop, 1.0, [&](int c, int k) {
    const double env = c >= kAttack ? 0.72 : 1.0 - 0.28 * c / kAttack;
    return env * std::exp(-(k - 1) / brightness(c)) / k;
  });
  Sample s{"bass", Quantise(x, 120), 52};
  s.loop_start = kN * kAttack;
  s.loop_length = kN * kLoop;
  return s;
}

// A pulse whose width swings from 50% to 20% and back over the loop: the
// lead. 32 samples a cycle, so C-2 sounds at 259 Hz.
Sample Lead() {
  constexpr int kN = 32, kCycles = 64;
  std::vector<double> x;
  AddCycles(x, kN, kCycles, 1.0, [&](int c, int k) {
    const double duty = 0.5 - 0.3 * (0.5 - 0.5 * std::cos(kTwoPi * c / kCycles));
    return 2.0 / (k * M_PI) * std::sin(k * M_PI * duty) * std::exp(-k / 10.0);
  });
  Sample s{"lead", Quantise(x, 118), 44};
  s.loop_length = static_cast<int>(x.size());
  return s;
}

// Two saws, the second one cycle ahead over the loop (65 against 64): a
// slow beating chorus for the arpeggiated chords.
Sample ChordPad() {
  constexpr int kN = 32, kCycles = 64;
  std::vector<double> x;
  auto saw = [](int, int k) { return std::exp(-k / 7.0) / k; };
  AddCycles(x, kN, kCycles, 1.0, saw);
  std::vector<double> second;
  AddCycles(second, kN, kCycles, 65.0 / 64.0, saw);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += second[i];
  Sample s{"chord", Quantise(x, 118), 34};
  s.loop_length = static_cast<int>(x.size());
  return s;
}

// --- Patterns --------------------------------------------------------------

enum SampleId { kKick = 1, kSnare, kClosedHat, kOpenHat, kCrash, kTom, kBass, kLead, kChord, kSampleCount = kChord };

constexpr int kRows = 64, kChannels = 4;
constexpr int kDrums = 0, kHats = 1, kBassCh = 2, kMelody = 3;  // Amiga panning: left, right, right, left

struct Cell {
  int note = -1;  // 0..35, -1: none
  int sample = 0;
  int effect = 0, param = 0;
};

struct Pattern {
  Cell cells[kRows][kChannels];
  Cell& at(int row, int channel) { return cells[row][channel]; }
};

void SetEffect(Cell& c, int effect, int param) {
  c.effect = effect;
  c.param = param;
}

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string t; in >> t;) out.push_back(t);
  if (out.size() != 16) throw std::runtime_error("a bar has 16 steps: " + line);
  return out;
}

// Drums of one bar from row `row`: K kick, S snare, s ghost snare, T t u
// toms high to low, R snare roll step (louder towards the bar's end).
void Drums(Pattern& p, int row, const std::string& bar) {
  const auto steps = Tokens(bar);
  for (int i = 0; i < 16; ++i) {
    Cell& c = p.at(row + i, kDrums);
    const std::string& s = steps[static_cast<std::size_t>(i)];
    if (s == ".") continue;
    c.note = kDrumNote;
    if (s == "K") c.sample = kKick;
    else if (s == "S") c.sample = kSnare;
    else if (s == "s") c.sample = kSnare, SetEffect(c, 0xC, 22);
    else if (s == "R") c.sample = kSnare, SetEffect(c, 0xC, 20 + 38 * i / 15);
    else if (s == "T") c.sample = kTom;
    else if (s == "t") c.sample = kTom, c.note = 19;  // G-2
    else if (s == "u") c.sample = kTom, c.note = 14;  // D-2
    else throw std::runtime_error("bad drum step " + s);
  }
}

// Cymbals of one bar: h closed hat (offbeat sixteenths softer), o open
// hat, c crash.
void Hats(Pattern& p, int row, const std::string& bar, int level = 64) {
  const auto steps = Tokens(bar);
  for (int i = 0; i < 16; ++i) {
    Cell& c = p.at(row + i, kHats);
    const std::string& s = steps[static_cast<std::size_t>(i)];
    if (s == ".") continue;
    c.note = kDrumNote;
    int volume = 0;
    if (s == "h") c.sample = kClosedHat, volume = i % 4 == 2 ? 50 : i % 2 ? 30 : 42;
    else if (s == "o") c.sample = kOpenHat, volume = 44;
    else if (s == "c") c.sample = kCrash, volume = 48;
    else throw std::runtime_error("bad cymbal step " + s);
    SetEffect(c, 0xC, volume * level / 64);
  }
}

// A bass bar over chord root `root` (0..35): r root, o octave, f fifth;
// a trailing ' plays it short; . holds; - stops.
void BassBar(Pattern& p, int row, int root, const std::string& bar) {
  const auto steps = Tokens(bar);
  for (int i = 0; i < 16; ++i) {
    Cell& c = p.at(row + i, kBassCh);
    std::string s = steps[static_cast<std::size_t>(i)];
    if (s == ".") continue;
    if (s == "-") {
      SetEffect(c, 0xC, 0);
      continue;
    }
    const bool short_note = s.size() == 2 && s[1] == '\'';
    const int offset = s[0] == 'r' ? 0 : s[0] == 'o' ? 12 : s[0] == 'f' ? 7 : -1;
    if (offset < 0) throw std::runtime_error("bad bass step " + s);
    c.note = std::min(root + offset, 35);
    c.sample = kBass;
    if (short_note) SetEffect(c, 0xE, 0xC4);  // cut at tick 4 of 6
  }
}

// Melody in note names ("A-2"); . holds (with vibrato once a note has
// sounded for two steps), - stops. Notes take `volume`.
void MelodyBar(Pattern& p, int row, const std::string& bar, int volume = 44) {
  const auto steps = Tokens(bar);
  int held = -1;
  for (int i = 0; i < 16; ++i) {
    Cell& c = p.at(row + i, kMelody);
    const std::string& s = steps[static_cast<std::size_t>(i)];
    if (s == ".") {
      if (held >= 0 && ++held >= 2) SetEffect(c, 4, held == 2 ? 0x52 : 0x00);  // speed 5, depth 2
      continue;
    }
    if (s == "-") {
      SetEffect(c, 0xC, 0);
      held = -1;
      continue;
    }
    c.note = ParseNote(s);
    c.sample = kLead;
    SetEffect(c, 0xC, volume);
    held = 0;
  }
}

// Arpeggiated chord stabs: x strikes the chord on root `root` with the
// intervals `arp` (0x37 minor, 0x47 major), . keeps it ringing, - stops.
void ChordBar(Pattern& p, int row, int root, int arp, const std::string& bar) {
  const auto steps = Tokens(bar);
  bool ringing = false;
  for (int i = 0; i < 16; ++i) {
    Cell& c = p.at(row + i, kMelody);
    const std::string& s = steps[static_cast<std::size_t>(i)];
    if (s == "-") {
      SetEffect(c, 0xC, 0);
      ringing = false;
    } else if (s == "x") {
      c.note = root;
      c.sample = kChord;
      SetEffect(c, 0, arp);
      ringing = true;
    } else if (s == "." && ringing) {
      SetEffect(c, 0, arp);
    } else if (s != ".") {
      throw std::runtime_error("bad chord step " + s);
    }
  }
}

// The harmony, one chord a bar.
struct Chord {
  int bass_root;  // octave 1
  int arp_root;   // octave 2
  int arp;        // arpeggio intervals
};
const Chord kAm{9, 21, 0x37}, kF{5, 17, 0x47}, kC{0, 12, 0x47}, kG{7, 19, 0x47}, kEm{4, 16, 0x37},
    kDm{2, 14, 0x37}, kE{4, 16, 0x47};
const Chord kVerse[4] = {kAm, kF, kC, kG};
const Chord kBridge[4] = {kF, kG, kEm, kAm};

constexpr const char* kGroove = "K . . . S . . K . . K . S . . .";
constexpr const char* kGroove2 = "K . . . S . . . K . K . S . . s";
constexpr const char* kGroove3 = "K . s . S . . K . s K . S . s .";
constexpr const char* kFill = "K . . . S . . K . . S . S S S S";
constexpr const char* kTomFill = "K . . . S . . . T . T . t . u .";
constexpr const char* kHats8 = "h . h . h . h . h . h . h . o .";
constexpr const char* kHats16 = "h h h h h h h h h h h h h h o .";
constexpr const char* kBassA = "r' . r' o' . r' . r . . o' r' . f' . o'";
constexpr const char* kBassB = "r . . r' . . o' . r . . f' . o' r' .";

struct Section {
  const Chord* chords;
  const char* drums[4];
  const char* hats[4];
  const char* bass;  // nullptr: none
  int hat_level = 64;
};

void Backing(Pattern& p, const Section& s) {
  for (int bar = 0; bar < 4; ++bar) {
    const int row = bar * 16;
    if (s.drums[bar]) Drums(p, row, s.drums[bar]);
    if (s.hats[bar]) Hats(p, row, s.hats[bar], s.hat_level);
    if (s.bass) BassBar(p, row, s.chords[bar].bass_root, s.bass);
  }
}

void Arps(Pattern& p, const Chord* chords, const char* rhythm) {
  for (int bar = 0; bar < 4; ++bar) ChordBar(p, bar * 16, chords[bar].arp_root, chords[bar].arp, rhythm);
}

void Melody(Pattern& p, const char* const bars[4]) {
  for (int bar = 0; bar < 4; ++bar) MelodyBar(p, bar * 16, bars[bar]);
}

constexpr const char* kTheme1a[4] = {
    "A-2 . C-3 . E-3 . . . D-3 . C-3 . D-3 . E-3 .",
    "C-3 . . . . . A-2 . C-3 . . . F-3 . E-3 .",
    "E-3 . . . D-3 . C-3 . G-2 . . . C-3 . D-3 .",
    "D-3 . . . . . . . B-2 . . . G-2 . - .",
};
constexpr const char* kTheme1b[4] = {
    "A-2 . C-3 . E-3 . . . A-3 . G-3 . E-3 . . .",
    "F-3 . E-3 . C-3 . . . A-2 . C-3 . F-3 . . .",
    "G-3 . . . E-3 . . . C-3 . D-3 . E-3 . G-3 .",
    "G-3 . . . . . F-3 . E-3 . . . D-3 . - .",
};
constexpr const char* kTheme2a[4] = {
    "E-3 . E-3 . - . E-3 . G-3 . E-3 . D-3 . C-3 .",
    "A-2 . . . - . A-2 . C-3 . A-2 . F-3 . E-3 .",
    "G-3 . G-3 . - . G-3 . A-3 . G-3 . E-3 . C-3 .",
    "D-3 . . . B-2 . . . G-2 . B-2 . D-3 . - .",
};
constexpr const char* kTheme2b[4] = {
    "E-3 . E-3 . - . E-3 . A-3 . G-3 . E-3 . D-3 .",
    "C-3 . . . - . C-3 . F-3 . E-3 . C-3 . A-2 .",
    "E-3 . G-3 . C-3 . E-3 . G-3 . A-3 . G-3 . E-3 .",
    "D-3 . . . . . B-2 . . . D-3 . . . - .",
};
constexpr const char* kBridgeTune[4] = {
    "A-2 . . . . . . . C-3 . . . . . . .",
    "B-2 . . . . . . . D-3 . . . . . . .",
    "E-3 . . . . . . . . . . . G-3 . . .",
    "E-3 . . . . . . . . . . . - . . .",
};

std::vector<Pattern> ComposePatterns() {
  std::vector<Pattern> pats;
  auto add = [&pats]() -> Pattern& { return pats.emplace_back(); };

  {  // 0: intro, kick alone, then the hats, a fill; chords ring over it
    Pattern& p = add();
    Backing(p, {kVerse,
                {"K . . . K . . . K . . . K . . .", "K . . . K . . . K . . K K . . .", kGroove, kFill},
                {nullptr, nullptr, kHats8, kHats8}, nullptr, 44});
    Arps(p, kVerse, "x . . . . . . . . . . . . . . .");
    SetEffect(p.at(0, kHats), 0xF, 6);      // speed: 6 ticks a row
    SetEffect(p.at(0, kBassCh), 0xF, 128);  // 128 BPM: a row lasts 117.2 ms
  }
  {  // 1: groove and bass
    Pattern& p = add();
    Backing(p, {kVerse, {kGroove, kGroove2, kGroove, kFill}, {"c . h . h . h . h . h . h . o .", kHats8, kHats8, kHats8},
                kBassA});
  }
  const char* kStabs = "x . . x . . x . . . x . x . . .";
  {  // 2, 3: chords join
    Pattern& p = add();
    Backing(p, {kVerse, {kGroove, kGroove2, kGroove, kGroove2}, {"c . h . h . h . h . h . h . o .", kHats8, kHats8, kHats8},
                kBassA});
    Arps(p, kVerse, kStabs);
    Pattern& q = add();
    Backing(q, {kVerse, {kGroove, kGroove2, kGroove, kTomFill}, {kHats8, kHats8, kHats8, kHats8}, kBassA});
    Arps(q, kVerse, kStabs);
  }
  {  // 4-7: the first theme, twice
    Pattern& p = add();
    Backing(p, {kVerse, {kGroove, kGroove2, kGroove, kGroove2}, {"c . h . h . h . h . h . h . o .", kHats8, kHats8, kHats8},
                kBassA});
    Melody(p, kTheme1a);
    Pattern& q = add();
    Backing(q, {kVerse, {kGroove, kGroove2, kGroove, kFill}, {kHats8, kHats8, kHats8, kHats8}, kBassA});
    Melody(q, kTheme1b);
    Pattern& r = add();
    Backing(r, {kVerse, {kGroove3, kGroove2, kGroove3, kGroove2}, {"c . h . h . h . h . h . h . o .", kHats16, kHats8, kHats16},
                kBassB});
    Melody(r, kTheme1a);
    Pattern& s = add();
    Backing(s, {kVerse, {kGroove3, kGroove2, kGroove3, kTomFill}, {kHats16, kHats8, kHats16, kHats8}, kBassB});
    Melody(s, kTheme1b);
  }
  {  // 8, 9: the bridge: half time, long notes, then a snare roll
    const char* half = "K . . . . . . . S . . . . . . .";
    Pattern& p = add();
    Backing(p, {kBridge, {half, half, half, half}, {"c . . . . . o . . . . . . . o .", ". . . . . . o . . . . . . . o .",
                                                      ". . . . . . o . . . . . . . o .", ". . . . . . o . . . . . . . o ."},
                "r . . . . . . . o' . . r . . . ."});
    Melody(p, kBridgeTune);
    Pattern& q = add();
    Backing(q, {kBridge, {half, half, "K . . . S . . . K . . . S . . .", "R . R . R . R . R R R R R R R R"},
                {". . . . . . o . . . . . . . o .", ". . . . . . o . . . . . . . o .", kHats8, kHats16},
                "r . . . . . . . o' . . r . . . ."});
    Arps(q, kBridge, "x . . . . . . . x . . . x . . .");
  }
  {  // 10-13: the second theme, busier
    Pattern& p = add();
    Backing(p, {kVerse, {kGroove3, kGroove2, kGroove3, kGroove2}, {"c h h h h h h h h h h h h h o .", kHats16, kHats16, kHats16},
                kBassB});
    Melody(p, kTheme2a);
    Pattern& q = add();
    Backing(q, {kVerse, {kGroove3, kGroove2, kGroove3, kFill}, {kHats16, kHats16, kHats16, kHats16}, kBassB});
    Melody(q, kTheme2b);
    Pattern& r = add();
    Backing(r, {kVerse, {kGroove, kGroove2, kGroove3, kGroove2}, {"c h h h h h h h h h h h h h o .", kHats16, kHats16, kHats16},
                kBassA});
    Melody(r, kTheme2a);
    Pattern& s = add();
    Backing(s, {kVerse, {kGroove, kGroove2, kGroove3, kTomFill}, {kHats16, kHats16, kHats16, kHats8}, kBassA});
    Melody(s, kTheme2b);
  }
  {  // 14, 15: a drum break with the bass, then toms all round
    Pattern& p = add();
    Backing(p, {kVerse, {kGroove3, "K . s . S . s K s . K . S s . s", kGroove3, "K . s . S . . K T . t . u . u ."},
                {"c . h h . h h . h . h h o . h .", "h . h h . h h . h . h h o . h .", "h . h h . h h . h . h h o . h .",
                 "h . h h . h h . h . h h o . . ."},
                kBassB});
    Pattern& q = add();
    Backing(q, {kVerse, {"K . . T . . t K . u . . S . . .", "K . . T . . t K . u . . S . T T", kGroove3, "R . R . R . R . R R R R R R R R"},
                {"c . h h . h h . h . h h o . h .", kHats16, kHats16, kHats8},
                kBassA});
  }
  {  // 16: chords and the groove, then back to position 1
    Pattern& p = add();
    Backing(p, {kVerse, {kGroove, kGroove2, kGroove, kFill}, {"c . h . h . h . h . h . h . o .", kHats8, kHats8, kHats8},
                kBassA});
    Arps(p, kVerse, "x . . . . . x . . . x . x . . .");
    SetEffect(p.at(kRows - 1, kHats), 0xB, 1);  // position jump: the song loops from position 1
  }
  return pats;
}

// Which pattern plays at each position: 32 x 7.5 s = 4 minutes.
const std::vector<int> kOrder = {0, 1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 11, 12, 13, 14, 15,
                                 2, 3, 4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 1, 14, 15, 16};

// --- The file --------------------------------------------------------------

void PutWord(std::vector<std::uint8_t>& out, int value) {  // big-endian, as the Amiga
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& s, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) out.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
}

std::vector<std::uint8_t> WriteModule(const std::vector<Sample>& samples, const std::vector<Pattern>& patterns) {
  std::vector<std::uint8_t> out;
  PutText(out, "drumdemo groove", 20);
  for (int i = 0; i < 31; ++i) {
    if (i < static_cast<int>(samples.size())) {
      const Sample& s = samples[static_cast<std::size_t>(i)];
      PutText(out, s.name, 22);
      PutWord(out, static_cast<int>(s.data.size() / 2));
      out.push_back(0);  // finetune
      out.push_back(static_cast<std::uint8_t>(s.volume));
      PutWord(out, s.loop_start / 2);
      PutWord(out, s.loop_length ? s.loop_length / 2 : 1);  // 1 word: no loop
    } else {
      PutText(out, "", 22);
      PutWord(out, 0);
      out.push_back(0);
      out.push_back(0);
      PutWord(out, 0);
      PutWord(out, 1);
    }
  }
  out.push_back(static_cast<std::uint8_t>(kOrder.size()));
  out.push_back(127);  // restart byte: unused by ProTracker, the jump in the last pattern loops
  for (int i = 0; i < 128; ++i) out.push_back(i < static_cast<int>(kOrder.size()) ? static_cast<std::uint8_t>(kOrder[static_cast<std::size_t>(i)]) : 0);
  PutText(out, "M.K.", 4);
  for (const Pattern& p : patterns)
    for (int row = 0; row < kRows; ++row)
      for (int ch = 0; ch < kChannels; ++ch) {
        const Cell& c = p.cells[row][ch];
        const int period = c.note >= 0 ? kPeriods[static_cast<std::size_t>(c.note)] : 0;
        out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | (period >> 8)));
        out.push_back(static_cast<std::uint8_t>(period));
        out.push_back(static_cast<std::uint8_t>((c.sample & 0x0F) << 4 | c.effect));
        out.push_back(static_cast<std::uint8_t>(c.param));
      }
  for (const Sample& s : samples) {
    // The first word of a one-shot is what the Amiga repeats after it ends: silence.
    std::vector<std::int8_t> data = s.data;
    if (!s.loop_length) data[0] = data[1] = 0;
    for (std::int8_t v : data) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.MOD\n", argv[0]);
    return 2;
  }
  try {
    const std::vector<Sample> samples = {Kick(), Snare(), ClosedHat(), OpenHat(), Crash(), Tom(), Bass(), Lead(), ChordPad()};
    static_assert(kSampleCount == 9);
    const std::vector<Pattern> patterns = ComposePatterns();
    for (int p : kOrder)
      if (p >= static_cast<int>(patterns.size())) throw std::runtime_error("order names a missing pattern");
    const std::vector<std::uint8_t> file = WriteModule(samples, patterns);
    // Whole or not at all: a failed build leaves the old module as it was.
    hosts::OutputFile out;
    std::string error;
    bool written = out.Open(argv[1], &error);
    if (written) {
      std::fwrite(file.data(), 1, file.size(), out.stream());
      written = out.Commit(&error);  // a short write shows here, with its reason
    }
    if (!written) {
      std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
