// The page around the show: starts the chosen program on a click, paints
// its frames into the canvas (4:3, nearest neighbour, the overscan border
// around), plays its sound through Web Audio, feeds keys in and shows the
// program and scene. The host keys (those of the window that apply here)
// stay on the page and never reach the program. The query string sets the program and its options:
//   ?program=glowdab&seed=1&autoplay=5&keys=12.5:esc&speed=486&memory=640
// Tests add: unpaced=1 (no real-time hold), hash=1 (hash every frame),
// trace=1 (the trace into /trace.jsonl), autostart=1 (no click).
'use strict';

const kPrograms = [
  ['kambrel', 'the whole show'], ['rocket', 'rocket'], ['intro', 'intro'], ['orblet1', 'orblet1'],
  ['orblet2', 'orblet2'], ['orblet3', 'orblet3'], ['glowdab', 'glowdab'], ['grafa2', 'grafa2'],
  ['grafa3', 'grafa3'], ['grafa8', 'grafa8'], ['grafa9', 'grafa9'], ['finroll', 'finroll'],
];
const kRate = 48000;         // samples a second, as the mixer makes them
const kChunkPairs = 1024;    // sound handed to Web Audio at a time
const kLeadS = 0.06;         // how far ahead of the audio clock sound is queued
const kMaxLeadS = 0.5;       // beyond this (an unpaced run) sound is dropped
const kVolumeStep = 10;      // percent, as the window's F9/F10
const kNoticeMs = 1500;      // how long a notice stays

const query = new URLSearchParams(location.search);
const program = kPrograms.some(([name]) => name === query.get('program')) ? query.get('program') : 'kambrel';

function ProgramArguments() {
  const args = [program];
  for (const name of ['seed', 'autoplay', 'keys', 'speed', 'memory']) {
    if (query.has(name)) args.push('--' + name, query.get(name));
  }
  if (query.get('trace') === '1') args.push('--trace', '/trace.jsonl');
  return args;
}

// What the tests read back.
const stats = window.kambrelStats = {
  program, ready: false, frames: 0, samples: 0, hashes: [], lastNumber: -1, startMs: 0, firstPictureMs: 0,
  pictures: 0, paintMs: 0, ended: false, exitCode: null, output: [], soundQueued: 0,
  paused: false, muted: false, volume: 100, gain: () => (gainNode ? gainNode.gain.value : null),
  audioState: () => (audio ? audio.state : null),
};

const stage = document.getElementById('stage');
const border = document.getElementById('border');
const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
const startButton = document.getElementById('start');
const titleLine = document.getElementById('title');
const noticeLine = document.getElementById('notice');
const keyList = document.getElementById('keys');

// ---- picture ----
// The canvas holds the frame at its own size; the compositor scales it to
// the layout's size with nearest neighbour (show.css), off the main thread.
// Scaling in the page (whole-factor blocks, then smoothed down, as the
// window's scaler does) cost Chromium's software canvas some 40% of the
// main thread at 70 frames/s.
let image = null;
const picture = { pixels: new Uint8Array(640 * 400), palette: new Uint8Array(768), width: 0, height: 0, border: 0 };
let pictureDirty = false;
const rgba = new Uint32Array(256);

function Component(c) { return ((c * 255 + 31) / 63) | 0; }

function Paint() {
  requestAnimationFrame(Paint);
  if (!pictureDirty || !picture.width) return;
  pictureDirty = false;
  const t0 = performance.now();
  const { width, height } = picture;
  if (canvas.width !== width || canvas.height !== height || !image) {
    canvas.width = width;
    canvas.height = height;
    image = context.createImageData(width, height);
  }
  const p = picture.palette;
  for (let i = 0; i < 256; ++i) {
    rgba[i] = 0xFF000000 | Component(p[3 * i + 2]) << 16 | Component(p[3 * i + 1]) << 8 | Component(p[3 * i]);
  }
  const out = new Uint32Array(image.data.buffer);
  const pixels = picture.pixels;
  const n = width * height;
  for (let i = 0; i < n; ++i) out[i] = rgba[pixels[i]];
  context.putImageData(image, 0, 0);
  const b = picture.border;
  border.style.background = `rgb(${Component(p[3 * b])},${Component(p[3 * b + 1])},${Component(p[3 * b + 2])})`;
  stats.pictures += 1;
  stats.paintMs += performance.now() - t0;
  if (!stats.firstPictureMs) stats.firstPictureMs = performance.now();
}

// The largest 4:3 picture (a whole number of 4x3 steps of device pixels)
// that fits with its border, a thin frame in the overscan colour.
function BorderFor(height) { return Math.max(2, Math.round(height / 60)); }

function Layout() {
  const dpr = window.devicePixelRatio || 1;
  const w = Math.floor(stage.clientWidth * dpr), h = Math.floor(stage.clientHeight * dpr);
  let steps = Math.min(Math.floor(w / 4), Math.floor(h / 3));
  while (steps > 1) {
    const b = BorderFor(3 * steps);
    if (4 * steps + 2 * b <= w && 3 * steps + 2 * b <= h) break;
    --steps;
  }
  const pw = 4 * steps, ph = 3 * steps, b = BorderFor(ph);
  const left = Math.floor((w - pw - 2 * b) / 2), top = Math.floor((h - ph - 2 * b) / 2);
  Object.assign(border.style, {
    left: left / dpr + 'px', top: top / dpr + 'px', width: (pw + 2 * b) / dpr + 'px', height: (ph + 2 * b) / dpr + 'px',
  });
  Object.assign(canvas.style, { left: b / dpr + 'px', top: b / dpr + 'px', width: pw / dpr + 'px', height: ph / dpr + 'px' });
}
window.addEventListener('resize', Layout);
document.addEventListener('fullscreenchange', Layout);

// ---- sound ----
let audio = null;
let gainNode = null;  // volume and mute, after the mixer: the frames' sound stays as made
let audioTime = 0;
let pending = new Float32Array(2 * kChunkPairs);
let pendingPairs = 0;

function QueueSound() {
  const buffer = audio.createBuffer(2, pendingPairs, kRate);
  const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
  for (let i = 0; i < pendingPairs; ++i) {
    left[i] = pending[2 * i];
    right[i] = pending[2 * i + 1];
  }
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(gainNode);
  const now = audio.currentTime;
  if (audioTime < now + kLeadS / 2) audioTime = now + kLeadS;  // late: start again a little ahead
  if (audioTime < now + kMaxLeadS) {
    source.start(audioTime);
    audioTime += pendingPairs / kRate;
    stats.soundQueued += pendingPairs;
  }
  pendingPairs = 0;
}

function TakeSound(stereo) {
  const pairs = stereo.length / 2;
  stats.samples += pairs;
  if (!audio || audio.state !== 'running') return;
  for (let i = 0; i < pairs; ++i) {
    pending[2 * pendingPairs] = stereo[2 * i] / 32768;
    pending[2 * pendingPairs + 1] = stereo[2 * i + 1] / 32768;
    if (++pendingPairs === kChunkPairs) QueueSound();
  }
}

// Loudness as the window hears its volume: the square of the fraction.
function ApplyVolume() {
  if (gainNode) gainNode.gain.value = stats.muted ? 0 : (stats.volume / 100) ** 2;
}

// ---- notices and the key list (over the picture, never in it) ----
let noticeTimer = 0;

function Notice(text, ms = kNoticeMs) {
  clearTimeout(noticeTimer);
  noticeLine.textContent = text;
  noticeLine.hidden = false;
  if (ms) noticeTimer = setTimeout(() => { noticeLine.hidden = true; }, ms);
}

// ---- keys ----
// DOS codes as the window gives them: extended keys as 0 then the scan code.
const kExtended = {
  ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
  Insert: 82, Delete: 83,
};
const kPlain = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
// The window's host keys; those it alone can serve are taken and dropped.
const kHostKeys = {
  F1: 'keyList', Pause: 'pause', F5: 'pause', F8: 'mute', F9: 'volumeDown', F10: 'volumeUp', PageDown: 'nextScene',
  F11: 'fullscreen', F2: 'nativeOnly', F6: 'nativeOnly', F7: 'nativeOnly', F12: 'nativeOnly', PageUp: 'nativeOnly',
};
const kAltScan = 'qwertyuiop'.split('').map((c, i) => [c, 16 + i])
  .concat('asdfghjkl'.split('').map((c, i) => [c, 30 + i]), 'zxcvbnm'.split('').map((c, i) => [c, 44 + i]));
const keys = [];
let skips = 0;  // Page Down presses the program has not taken yet

function ToggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen().catch(() => {});
}

function SetPaused(paused) {
  stats.paused = paused;
  if (audio) (paused ? audio.suspend() : audio.resume()).catch(() => {});
  if (paused) Notice('paused (Pause or F5: on)', 0);
  else Notice('on');
}

function HostKey(action) {
  switch (action) {
    case 'keyList': keyList.hidden = !keyList.hidden; break;
    case 'pause': if (running) SetPaused(!stats.paused); break;
    case 'mute':
      stats.muted = !stats.muted;
      ApplyVolume();
      Notice(stats.muted ? 'sound off (F8: on)' : `sound on, volume ${stats.volume}%`);
      break;
    case 'volumeDown':
    case 'volumeUp':
      stats.volume = Math.min(100, Math.max(0, stats.volume + (action === 'volumeUp' ? kVolumeStep : -kVolumeStep)));
      stats.muted = false;
      ApplyVolume();
      Notice(`volume ${stats.volume}%`);
      break;
    case 'nextScene': if (running) skips += 1; break;
    case 'fullscreen': ToggleFullscreen(); break;
    case 'nativeOnly': Notice('that key works in the window only (F1: keys)'); break;
  }
}

document.addEventListener('keydown', (e) => {
  const action = e.key === 'Enter' && e.altKey ? 'fullscreen' : kHostKeys[e.key];
  if (action) {
    e.preventDefault();
    const repeats = action === 'volumeDown' || action === 'volumeUp';
    if (!e.repeat || repeats) HostKey(action);
    return;
  }
  if (!running || /^F\d+$/.test(e.key)) return;  // the other function keys stay the browser's
  let codes = null;
  if (e.key in kPlain) codes = [kPlain[e.key]];
  else if (e.key in kExtended) codes = [0, kExtended[e.key]];
  else if (e.altKey && !e.ctrlKey) {
    const k = e.key.toLowerCase();
    const scan = kAltScan.find(([c]) => c === k);
    if (scan) codes = [0, scan[1]];
    else if (/^[0-9]$/.test(k)) codes = [0, k === '0' ? 129 : 119 + Number(k)];
  } else if (e.ctrlKey && !e.altKey && /^[a-z]$/i.test(e.key)) codes = [e.key.toLowerCase().charCodeAt(0) - 96];
  else if (!e.ctrlKey && !e.metaKey && e.key.length === 1 && e.key.charCodeAt(0) < 128) codes = [e.key.charCodeAt(0)];
  if (!codes) return;
  e.preventDefault();
  keys.push(...codes);
});

// ---- the module ----
let running = false;
let ready = false;
let startWanted = false;

function Start() {
  if (running || stats.ended) {
    if (stats.ended) location.reload();
    return;
  }
  startButton.hidden = true;
  if (!audio) {
    try {
      audio = new AudioContext({ sampleRate: kRate });
      gainNode = audio.createGain();
      gainNode.connect(audio.destination);
      ApplyVolume();
      audio.resume();
    } catch (err) {
      console.warn('no sound:', err);
    }
  }
  if (!ready) {
    startWanted = true;
    return;
  }
  running = true;
  stats.startMs = performance.now();
  window.Module.callMain(ProgramArguments());
}

window.Module = {
  print: (line) => { stats.output.push(line); console.log(line); },
  printErr: (line) => { stats.output.push(line); console.warn(line); },
  onRuntimeInitialized: () => {
    ready = stats.ready = true;
    if (startWanted || query.get('autostart') === '1') Start();
  },
  kambrelFlags: () => (query.get('unpaced') === '1' ? 1 : 0) | (query.get('hash') === '1' ? 2 : 0),
  kambrelPacket: (stereo, number, hashed, h1, h2) => {
    if (number >= 0) {
      stats.frames += 1;
      stats.lastNumber = number;
      if (hashed) stats.hashes.push(h1.toString(16).padStart(8, '0') + h2.toString(16).padStart(8, '0'));
    }
    TakeSound(stereo);
  },
  kambrelPicture: (pixels, width, height, palette, borderEntry) => {
    picture.pixels.set(pixels);
    picture.palette.set(palette);
    picture.width = width;
    picture.height = height;
    picture.border = borderEntry;
    pictureDirty = true;
  },
  kambrelTakeKey: () => (keys.length ? keys.shift() : -1),
  kambrelTakeSkips: () => {
    const n = skips;
    skips = 0;
    return n;
  },
  kambrelPaused: () => stats.paused,
  kambrelNotice: (text) => Notice(text),
  kambrelTitle: (name, scene) => {
    const text = (name || program) + (scene ? ' - ' + scene : '');
    titleLine.textContent = text;
    document.title = text;
  },
  kambrelEnded: (code) => {
    running = false;
    if (stats.paused) SetPaused(false);
    stats.ended = true;
    stats.exitCode = code;
    if (pendingPairs && audio && audio.state === 'running') QueueSound();
    startButton.textContent = 'The end. Click to play again';
    startButton.hidden = false;
  },
};

const select = document.getElementById('program');
for (const [name, label] of kPrograms) {
  const option = document.createElement('option');
  option.value = name;
  option.textContent = label;
  option.selected = name === program;
  select.appendChild(option);
}
select.addEventListener('change', () => {
  const q = new URLSearchParams(location.search);
  q.set('program', select.value);
  location.search = q.toString();
});
document.getElementById('fullscreen').addEventListener('click', ToggleFullscreen);
startButton.addEventListener('click', Start);
stage.addEventListener('click', (e) => { if (e.target !== startButton && !running) Start(); });
titleLine.textContent = program;
Layout();
requestAnimationFrame(Paint);

const script = document.createElement('script');
script.src = 'kambrel.js';
document.body.appendChild(script);
