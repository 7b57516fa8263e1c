// The page around the show: a player. It starts the chosen program on a
// click (or at a scene: the machine runs unseen up to it, as native
// --scene), paints its frames into the canvas (4:3, nearest neighbour, the
// overscan border around), plays its sound through Web Audio, feeds keys in,
// lists the program's scenes (each a jump; the address bar follows the scene
// on screen) and shows the x-ray panel, drawn by the window's own code in the
// module. The host keys (the window's) stay on the page and never reach the
// program; touch screens get the same as buttons. The query string sets the
// program and its options:
//   ?program=glowdab&scene=ShadeBobs3&seed=1&autoplay=5&keys=12.5:esc&speed=486&memory=640
// A value the show would refuse is named on the page with what is allowed.
// Tests add: unpaced=1 (no real-time hold), hash=1 (hash every frame),
// trace=1 (the trace into /trace.jsonl), autostart=1 (no click).
'use strict';

const kPrograms = [
  ['kambrel', 'the whole show, every scene in its running order'],
  ['rocket', 'a rocket launch over a star field'],
  ['intro', 'the group\u2019s name over copper bars'],
  ['orblet1', 'a shape of shaded balls turning in space'],
  ['orblet2', 'a second ball shape, turning'],
  ['orblet3', 'a third ball shape, turning'],
  ['glowdab', 'shade bobs: glowing bands in eight phases'],
  ['grafa2', 'a mathematical surface plotted on the screen'],
  ['grafa3', 'another surface plot'],
  ['grafa8', 'another surface plot'],
  ['grafa9', 'another surface plot'],
  ['finroll', 'the closing text rolling up the screen'],
];
const kOptions = ['seed', 'autoplay', 'keys', 'speed', 'memory'];  // passed on as --NAME VALUE
const kRate = 48000;         // samples a second, as the mixer makes them
const kChunkPairs = 1024;    // sound handed to Web Audio at a time
const kLeadS = 0.06;         // how far ahead of the audio clock sound is queued
const kMaxLeadS = 0.5;       // beyond this (an unpaced run) sound is dropped
const kVolumeStep = 10;      // percent, as the window's F9/F10
const kNoticeMs = 1500;      // how long a notice stays
const kHintMs = 8000;        // the waiting scene's hint, as the window's
const kPanelW = 320, kPanelH = 720;  // the x-ray panel (hosts/xray/xray_panel.h)

const query = new URLSearchParams(location.search);
const program = query.get('program') || 'kambrel';
const touch = window.matchMedia('(pointer: coarse)').matches || 'ontouchstart' in window;
const sceneTable = (window.kambrelScenes || {})[program] || null;

// Each scene once, in running order (a --scene goes to its first begin).
const sceneNames = [];
for (const [, name] of sceneTable || []) if (!sceneNames.includes(name)) sceneNames.push(name);

// What the tests read back.
const stats = window.kambrelStats = {
  program, ready: false, frames: 0, samples: 0, hashes: [], lastNumber: -1, startMs: 0, firstPictureMs: 0,
  pictures: 0, paintMs: 0, ended: false, exitCode: null, output: [], soundQueued: 0,
  paused: false, muted: false, volume: 100, gain: () => (gainNode ? gainNode.gain.value : null),
  audioState: () => (audio ? audio.state : null),
  scene: '', unseen: false, skip: null, xray: false, panelRows: 0, error: null, shots: [], runs: 0, runStarts: [],
};

const $ = (id) => document.getElementById(id);
const stage = $('stage');
const border = $('border');
// The picture's canvases, one a picture size (index.html): see PrimeScreens.
const screens = [...document.querySelectorAll('canvas.screen')].map((c) =>
  ({ canvas: c, context: c.getContext('2d', { alpha: false }), image: null }));
const panelCanvas = $('panel');
const panelContext = panelCanvas.getContext('2d', { alpha: false });
const startBox = $('start');
const errorBox = $('error');
const titleLine = $('title');
const noticeLine = $('notice');
const keyList = $('keys');

function Element(tag, props = {}, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props);
  for (const c of children) e.append(c);
  return e;
}

// ---- the address: options, and the same address without one of them ----
function AddressWith(changes) {
  const q = new URLSearchParams(location.search);
  for (const [k, v] of Object.entries(changes)) {
    if (v === null) q.delete(k);
    else q.set(k, v);
  }
  const s = q.toString();
  return location.pathname + (s ? '?' + s : '');
}

let startScene = query.get('scene') || '';

function ProgramArguments() {
  const args = [program];
  for (const name of kOptions) {
    if (query.has(name)) args.push('--' + name, query.get(name));
  }
  if (startScene) args.push('--scene', startScene);
  if (query.get('trace') === '1') args.push('--trace', '/trace.jsonl');
  return args;
}

// ---- errors: what was asked, what is allowed, and a way on ----
function ShowError(heading, lines, links) {
  stats.error = heading;
  document.body.classList.add('has-error');
  startBox.hidden = true;
  errorBox.replaceChildren(Element('h2', { textContent: heading }));
  for (const line of lines) errorBox.append(typeof line === 'string' ? Element('p', { textContent: line }) : line);
  if (links.length) {
    const list = Element('ul', { className: 'ways' });
    for (const [text, href] of links) list.append(Element('li', {}, Element('a', { textContent: text, href })));
    errorBox.append(list);
  }
  errorBox.hidden = false;
  Layout();
}

// A query value the show refuses: the parameter, the value, what it takes.
function BadParameter(name, value, allowed) {
  const withoutIt = AddressWith({ [name]: null, autostart: '1' });
  ShowError(`The address asks for ${name}=${value}, which the show cannot take.`,
    [Element('p', {}, Element('b', { textContent: name }), `: ${allowed}.`)], [[`Start the show without ${name}`, withoutIt]]);
}

function NameList(names) { return names.map((n) => `\u201c${n}\u201d`).join(', '); }

// Checks the query before anything runs; false when it shows an error.
function CheckProgramAndScene() {
  if (!kPrograms.some(([name]) => name === program)) {
    BadParameter('program', program, 'the programs are ' + kPrograms.map(([n]) => n).join(', '));
    return false;
  }
  if (startScene && sceneTable) {
    const found = sceneNames.find((n) => n.toLowerCase() === startScene.toLowerCase());
    if (!found) {
      BadParameter('scene', startScene, sceneNames.length
        ? `${program} has the scenes ${NameList(sceneNames)} (the list of scenes starts at any of them)`
        : `${program} has no scenes to start at`);
      return false;
    }
  }
  return true;
}

// The other options as the programs parse them (hosts/launch/options.cpp,
// through the module): "--seed: expected a whole number, got \"abc\"".
function CheckOptions() {
  for (const name of kOptions) {
    if (!query.has(name)) continue;
    const value = query.get(name);
    const message = value.includes('\x01') ? 'control characters are not allowed'
      : Module.ccall('web_check_options', 'string', ['string'], [[program, '--' + name, value].join('\x01')]);
    if (!message) continue;
    let allowed = message.replace(/^--[a-z-]+: /, '').replace(/, got "[^]*"$/, '');
    if (name === 'keys') allowed += '; a script is SECONDS:KEY entries, such as 12.5:esc 30:space';
    BadParameter(name, value, allowed);
    return false;
  }
  return true;
}

// ---- picture ----
// The canvas holds the frame at its own size; the compositor scales it to
// the layout's size with nearest neighbour (show.css), off the main thread.
// Scaling in the page (whole-factor blocks, then smoothed down, as the
// window's scaler does) cost Chromium's software canvas some 40% of the
// main thread at 70 frames/s.
// An animation frame is asked for only when there is something to paint:
// each one, even with nothing to do, costs the main thread a lifecycle
// update and a commit (some 4 ms a display frame on a slow phone), and a
// still picture (the boot screen's text, a pause) needs none.
let shown = null;
const picture = { pixels: new Uint8Array(640 * 400), palette: new Uint8Array(768), width: 0, height: 0, border: 0 };
let pictureDirty = false;
let paintAsked = false;
let borderColour = '';
const rgba = new Uint32Array(256);
const panelImage = panelContext.createImageData(kPanelW, kPanelH);
let panelDirty = [kPanelH, 0];  // rows [from, to) changed since the last paint
let shownFps = 0, fpsSince = 0, fpsCount = 0;

function Component(c) { return ((c * 255 + 31) / 63) | 0; }

function AskPaint() {
  if (paintAsked) return;
  paintAsked = true;
  requestAnimationFrame(Paint);
}

function ShowScreen(width, height) {
  let next = screens.find((s) => s.canvas.width === width && s.canvas.height === height);
  if (!next) {
    // A size with no canvas of its own: the large one resized, hitch and all.
    next = screens[screens.length - 1];
    next.canvas.width = width;
    next.canvas.height = height;
    next.image = next.context.createImageData(width, height);
  }
  for (const s of screens) s.canvas.hidden = s !== next;
  shown = next;
}

// Each canvas drawn once, black, before the show: the first draw into a
// canvas (its backing store made, its first frame handed to the compositor)
// cost some 70 ms at 4x throttling plus as much again in the commit after
// it, on the frame where the boot screen goes from 320x200 to 640x400.
function PrimeScreens() {
  for (const s of screens) {
    s.image = s.context.createImageData(s.canvas.width, s.canvas.height);
    new Uint32Array(s.image.data.buffer).fill(0xFF000000);
    s.context.putImageData(s.image, 0, 0);
  }
}

function Paint() {
  paintAsked = false;
  if (panelDirty[0] < panelDirty[1]) {
    panelContext.putImageData(panelImage, 0, 0, 0, panelDirty[0], kPanelW, panelDirty[1] - panelDirty[0]);
    panelDirty = [kPanelH, 0];
  }
  if (!pictureDirty || !picture.width) return;
  pictureDirty = false;
  const t0 = performance.now();
  const { width, height } = picture;
  if (!shown || shown.canvas.width !== width || shown.canvas.height !== height) ShowScreen(width, height);
  const { image, context } = shown;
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
  const colour = `rgb(${Component(p[3 * b])},${Component(p[3 * b + 1])},${Component(p[3 * b + 2])})`;
  if (colour !== borderColour) border.style.background = borderColour = colour;
  stats.pictures += 1;
  stats.paintMs += performance.now() - t0;
  if (!stats.firstPictureMs) stats.firstPictureMs = performance.now();
  // Pictures shown a second, over half a second or more, for the x-ray panel.
  const now = performance.now();
  if (fpsCount++ === 0) fpsSince = now;
  if (now - fpsSince >= 500) {
    shownFps = (fpsCount - 1) * 1000 / (now - fpsSince);
    fpsCount = 1;
    fpsSince = now;
  }
}

// The largest 4:3 picture (a whole number of 4x3 steps of device pixels)
// that fits with its border, a thin frame in the overscan colour; with the
// x-ray view the panel beside it (wide stages) or under it (narrow ones).
function BorderFor(height) { return Math.max(2, Math.round(height / 60)); }

function PictureSteps(w, h) {
  let steps = Math.max(1, Math.min(Math.floor(w / 4), Math.floor(h / 3)));
  while (steps > 1) {
    const b = BorderFor(3 * steps);
    if (4 * steps + 2 * b <= w && 3 * steps + 2 * b <= h) break;
    --steps;
  }
  return steps;
}

const portraitQuery = window.matchMedia('(orientation: portrait) and (max-width: 760px)');

function Place(element, box, dpr) {
  Object.assign(element.style, {
    left: box.left / dpr + 'px', top: box.top / dpr + 'px', width: box.w / dpr + 'px', height: box.h / dpr + 'px',
  });
}

function Layout() {
  const dpr = window.devicePixelRatio || 1;
  const xray = stats.xray;
  const portrait = portraitQuery.matches;
  document.body.classList.toggle('portrait', portrait);
  document.body.classList.toggle('xray', xray);
  const gap = Math.round(8 * dpr);
  // The panel at most at its own size (twice that on a large screen), never wider than the stage.
  const panelScale = (room) => Math.min(room >= 2 * kPanelH * dpr ? 2 * dpr : dpr, room / kPanelH);
  if (portrait && stats.error) {
    stage.style.height = '';  // as high as the message (show.css)
  } else if (portrait) {
    // As wide as the screen; the panel under the picture.
    const width = stage.clientWidth;
    const panelH = xray ? Math.floor(kPanelH * Math.min(1, width / kPanelW)) + 8 : 0;
    stage.style.height = Math.floor(width * 3 / 4) + panelH + 'px';
  } else {
    stage.style.height = '';
  }
  const W = Math.floor(stage.clientWidth * dpr), H = Math.floor(stage.clientHeight * dpr);
  let area = { left: 0, top: 0, w: W, h: H }, panel = null;
  if (xray) {
    if (!portrait && W / H >= 1.1) {
      const s = panelScale(H);
      const pw = Math.round(kPanelW * s), ph = Math.round(kPanelH * s);
      const steps = PictureSteps(W - pw - gap, H);
      const group = 4 * steps + 2 * BorderFor(3 * steps) + gap + pw;
      const left = Math.floor((W - group) / 2);
      area = { left, top: 0, w: group - gap - pw, h: H };
      panel = { left: left + group - pw, top: Math.floor((H - ph) / 2), w: pw, h: ph };
    } else {
      const pictureH = portrait ? Math.floor(W * 3 / 4) : Math.floor(H / 2);
      const s = Math.min(panelScale(H - pictureH - gap), W / kPanelW);
      const pw = Math.round(kPanelW * s), ph = Math.round(kPanelH * s);
      area = { left: 0, top: 0, w: W, h: pictureH };
      panel = { left: Math.floor((W - pw) / 2), top: pictureH + gap, w: pw, h: ph };
    }
  }
  const steps = PictureSteps(area.w, area.h);
  const pw = 4 * steps, ph = 3 * steps, b = BorderFor(ph);
  Place(border, { left: area.left + Math.floor((area.w - pw - 2 * b) / 2), top: area.top + Math.floor((area.h - ph - 2 * b) / 2),
    w: pw + 2 * b, h: ph + 2 * b }, dpr);
  for (const s of screens) Place(s.canvas, { left: b, top: b, w: pw, h: ph }, dpr);
  panelCanvas.hidden = !panel;
  if (panel) {
    Place(panelCanvas, panel, dpr);
    // Sharp at whole multiples of its pixels; smoothed when smaller, where dropped rows would cut letters.
    panelCanvas.style.imageRendering = panel.h % kPanelH === 0 ? 'pixelated' : 'auto';
  }
}
window.addEventListener('resize', Layout);
document.addEventListener('fullscreenchange', Layout);
portraitQuery.addEventListener('change', Layout);

// ---- sound ----
let audio = null;
let gainNode = null;  // volume and mute, after the mixer: the frames' sound stays as made
let audioTime = 0;
const pendingLeft = new Float32Array(kChunkPairs), pendingRight = new Float32Array(kChunkPairs);
let pendingPairs = 0;
// Whole chunks' buffers, used again once their sound has played: making
// one costs a slow phone's main thread about a millisecond, 47 times a second.
const spareBuffers = [];

function QueueSound() {
  const whole = pendingPairs === kChunkPairs;
  const buffer = (whole && spareBuffers.pop()) || audio.createBuffer(2, pendingPairs, kRate);
  buffer.copyToChannel(pendingLeft.subarray(0, pendingPairs), 0);
  buffer.copyToChannel(pendingRight.subarray(0, pendingPairs), 1);
  const source = audio.createBufferSource();
  source.buffer = buffer;
  source.connect(gainNode);
  const now = audio.currentTime;
  if (audioTime < now + kLeadS / 2) audioTime = now + kLeadS;  // late: start again a little ahead
  if (audioTime < now + kMaxLeadS) {
    if (whole) source.onended = () => spareBuffers.push(buffer);
    source.start(audioTime);
    audioTime += pendingPairs / kRate;
    stats.soundQueued += pendingPairs;
  } else if (whole) {
    spareBuffers.push(buffer);
  }
  pendingPairs = 0;
}

function TakeSound(stereo) {
  const pairs = stereo.length / 2;
  stats.samples += pairs;
  // Fast forward is silent, as the window's.
  if (!audio || audio.state !== 'running' || fastForward) return;
  for (let i = 0; i < pairs; ++i) {
    pendingLeft[pendingPairs] = stereo[2 * i] / 32768;
    pendingRight[pendingPairs] = stereo[2 * i + 1] / 32768;
    if (++pendingPairs === kChunkPairs) QueueSound();
  }
}

// Loudness as the window hears its volume: the square of the fraction.
function ApplyVolume() {
  if (gainNode) gainNode.gain.value = stats.muted ? 0 : (stats.volume / 100) ** 2;
  UpdateButtons();
}

// ---- notices (over the picture, never in it) ----
let noticeTimer = 0;
let lastingNotice = '';  // what stays true: paused, fast forward, on the way to a scene

function Notice(text, ms = kNoticeMs) {
  clearTimeout(noticeTimer);
  noticeLine.textContent = text;
  noticeLine.hidden = false;
  if (ms) {
    noticeTimer = setTimeout(() => {
      noticeLine.textContent = lastingNotice;
      noticeLine.hidden = !lastingNotice;
    }, ms);
  }
}

function Lasting(text) {
  lastingNotice = text;
  if (text) Notice(text, 0);
  else noticeLine.hidden = true;
}

// An unseen run (Page Down, a jump, ?scene='s run-up) sends no frames: the
// picture stands dimmed and this says where the show is heading and how far it is.
function ProgressLine(skip) {
  if (!skip) return `On the way to ${startScene}\u2026`;
  // As the window words it (hosts/window/window_actions.cpp).
  const on = skip.toGo - (skip.heading ? 1 : 0);
  const text = skip.heading ? `To ${skip.heading}${on > 0 ? `, then ${on} on` : ''}`
    : `Next scene${on > 1 ? ` (${on} to go)` : ''}`;
  return `${text} \u2026${skip.passing ? '   passing ' + skip.passing : ''}   ${skip.virtualS.toFixed(1)} s`;
}

function LastingNow() {
  if (stats.unseen) return ProgressLine(stats.skip);
  if (fastForward) return 'Fast forward';
  if (stats.paused) return touch ? 'Paused. Tap \u25B6 to go on' : 'Paused. F5 or Pause goes on, F6 shows one more frame';
  return '';
}

// ---- the host's actions: keys, buttons ----
const keys = [];
let fastForward = false;

const kActions = {
  keyList: { keys: 'F1', words: 'show or hide these keys' },
  pause: { keys: 'Pause, F5', words: 'pause or go on' },
  step: { keys: 'F6', words: 'while paused: one frame on' },
  fast: { keys: 'F7 (hold)', words: 'fast forward' },
  mute: { keys: 'F8', words: 'sound off or on' },
  volume: { keys: 'F9, F10', words: 'volume down, up' },
  nextScene: { keys: 'Page Down', words: 'on to the next scene (each press one more)' },
  restartScene: { keys: 'Page Up', words: 'this scene again from its start' },
  xray: { keys: 'F2', words: 'x-ray: how the frame is made, beside the picture' },
  fullscreen: { keys: 'F11, Alt+Enter', words: 'full screen or back' },
  screenshot: { keys: 'F12', words: 'save the picture (two PNG files)' },
  program: { keys: 'Esc and the rest', words: 'to the show (Esc ends most scenes)' },
};
const kHostKeys = {
  F1: 'keyList', Pause: 'pause', F5: 'pause', F6: 'step', F7: 'fast', F8: 'mute', F9: 'volumeDown',
  F10: 'volumeUp', PageDown: 'nextScene', PageUp: 'restartScene', F2: 'xray', F11: 'fullscreen', F12: 'screenshot',
};
// DOS codes as the window gives them: extended keys as 0 then the scan code.
const kExtended = {
  ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Home: 71, End: 79,
  Insert: 82, Delete: 83,
};
const kPlain = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
const kAltScan = 'qwertyuiop'.split('').map((c, i) => [c, 16 + i])
  .concat('asdfghjkl'.split('').map((c, i) => [c, 30 + i]), 'zxcvbnm'.split('').map((c, i) => [c, 44 + i]));

function ToggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  // The picture alone; on a touch screen with its buttons.
  else (touch ? document.documentElement : stage).requestFullscreen().catch(() => {});
}

function SetPaused(paused) {
  stats.paused = paused;
  if (audio) (paused ? audio.suspend() : audio.resume()).catch(() => {});
  Lasting(LastingNow());
  if (!paused) Notice('Playing');
  UpdateButtons();
}

function SetFastForward(on) {
  if (on === fastForward) return;
  fastForward = on;
  if (running) Module._web_fast_forward(on ? 1 : 0);
  Lasting(LastingNow());
}

function SetXray(on) {
  stats.xray = on;
  if (ready) Module._web_xray(on ? 1 : 0);
  Layout();
  UpdateButtons();
}

function ToggleKeyList(show = keyList.hidden) {
  keyList.hidden = !show;
  UpdateButtons();
}

const side = $('side');
const SideShown = () => getComputedStyle(side).display !== 'none';

// Beside the picture it comes and goes; under it (portrait) it is scrolled to.
function ToggleScenes() {
  if (portraitQuery.matches) {
    side.scrollIntoView({ behavior: 'smooth' });
    return;
  }
  const show = !SideShown();
  document.body.classList.toggle('side-shown', show);
  document.body.classList.toggle('side-hidden', !show);
  Layout();
  UpdateButtons();
}

function HostAction(action) {
  switch (action) {
    case 'keyList': ToggleKeyList(); break;
    case 'pause':
      if (running) SetPaused(!stats.paused);
      else Start();
      break;
    case 'step':
      if (!running) break;
      if (!stats.paused) SetPaused(true);
      else Module._web_step();
      break;
    case 'mute':
      stats.muted = !stats.muted;
      ApplyVolume();
      Notice(stats.muted ? 'Sound off' : `Sound on, volume ${stats.volume}%`);
      break;
    case 'volumeDown':
    case 'volumeUp':
      stats.volume = Math.min(100, Math.max(0, stats.volume + (action === 'volumeUp' ? kVolumeStep : -kVolumeStep)));
      stats.muted = false;
      ApplyVolume();
      Notice(`Volume ${stats.volume}%`);
      break;
    case 'nextScene': NextScene(); break;
    case 'restartScene':
      if (running && !stats.unseen) {
        if (stats.paused) SetPaused(false);
        Module._web_restart_scene();
        Notice(stats.scene ? `${stats.scene} again from its start` : 'From the start again');
      }
      break;
    case 'xray': SetXray(!stats.xray); break;
    case 'fullscreen': ToggleFullscreen(); break;
    case 'screenshot': Screenshot(); break;
    case 'scenes': ToggleScenes(); break;
  }
}

// Page Down and the next-scene button: one scene on from where the show is
// heading, in any scene; the module runs unseen to that scene's first frame.
function NextScene() {
  if (!running) return;
  if (stats.paused) SetPaused(false);
  Module._web_next_scene();
}

document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && !keyList.hidden) {
    ToggleKeyList(false);
    e.preventDefault();
    return;
  }
  const action = e.key === 'Enter' && e.altKey ? 'fullscreen' : kHostKeys[e.key];
  if (action) {
    e.preventDefault();
    const repeats = action === 'volumeDown' || action === 'volumeUp';
    if (action === 'fast') SetFastForward(running);
    else if (!e.repeat || repeats) HostAction(action);
    return;
  }
  if (!running) {
    if (e.key === 'Enter' || e.key === ' ') {
      if (e.target instanceof HTMLButtonElement || e.target instanceof HTMLAnchorElement) return;
      e.preventDefault();
      Start();
    }
    return;
  }
  if (/^F\d+$/.test(e.key)) return;  // the other function keys stay the browser's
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
  if (e.target instanceof HTMLButtonElement) e.target.blur();  // a space to the show does not press the button again
  keys.push(...codes);
});
document.addEventListener('keyup', (e) => { if (e.key === 'F7') SetFastForward(false); });
window.addEventListener('blur', () => SetFastForward(false));  // its key-up goes elsewhere

// ---- screenshots: the module's raw frame and 4:3 picture, as PNG downloads ----
const crcTable = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c;
});

function Crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function Chunk(type, body) {
  const out = new Uint8Array(12 + body.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, body.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(body, 8);
  view.setUint32(8 + body.length, Crc32(out.subarray(4, 8 + body.length)));
  return out;
}

// A PNG of rows of `bytesPerPixel` bytes (colour type 3 with `palette`, else 2).
async function EncodePng(width, height, pixels, bytesPerPixel, palette) {
  const rowBytes = width * bytesPerPixel;
  const raw = new Uint8Array((rowBytes + 1) * height);
  for (let y = 0; y < height; ++y) raw.set(pixels.subarray(y * rowBytes, (y + 1) * rowBytes), y * (rowBytes + 1) + 1);
  const zipped = new Uint8Array(await new Response(new Blob([raw]).stream()
    .pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
  const header = new Uint8Array(13);
  const view = new DataView(header.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  header.set([8, palette ? 3 : 2, 0, 0, 0], 8);
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), Chunk('IHDR', header)];
  if (palette) parts.push(Chunk('PLTE', palette));
  parts.push(Chunk('IDAT', zipped), Chunk('IEND', new Uint8Array(0)));
  return new Blob(parts, { type: 'image/png' });
}

function Download(blob, name) {
  const a = Element('a', { href: URL.createObjectURL(blob), download: name });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function Screenshot() {
  if (!ready || !Module._web_screenshot()) Notice('No picture to save yet');
}

async function SaveShot(stem, pixels, width, height, palette6, rgb, wideW, wideH) {
  const palette = palette6.map((c) => Component(c));
  const raw = await EncodePng(width, height, pixels, 1, palette);
  const wide = await EncodePng(wideW, wideH, rgb, 3, null);
  Download(raw, stem + '.png');
  Download(wide, stem + '-4x3.png');
  stats.shots.push(stem + '.png', stem + '-4x3.png');
  Notice(`Saved ${stem}.png and ${stem}-4x3.png`, 3000);
}

// ---- the scene list ----
const sceneList = $('scenes');

function BuildSceneList() {
  $('scenes-of').textContent = `of ${program}`;
  sceneList.replaceChildren();
  if (!sceneTable || !sceneNames.length) {
    sceneList.append(Element('li', { className: 'none', textContent: 'This program has no scenes to jump to.' }));
    return;
  }
  for (const name of sceneNames) {
    const [from, , start] = sceneTable.find(([, n]) => n === name);
    const button = Element('button', { type: 'button', className: 'scene', title: `Jump to ${name}` },
      Element('span', { className: 'name', textContent: name }),
      Element('span', { className: 'where', textContent: (from !== program ? from + ' \u00B7 ' : '') + Clock(start) }));
    button.dataset.scene = name;
    button.addEventListener('click', () => JumpTo(name));
    sceneList.append(Element('li', {}, button));
  }
}

function Clock(seconds) {
  const s = Math.floor(seconds);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

function MarkScene() {
  // Unseen, the scene it heads for: a jump's or ?scene='s (Page Down's is not named).
  const heading = stats.skip ? stats.skip.heading : startScene;
  const current = (stats.unseen ? heading : stats.scene).toLowerCase();
  for (const b of sceneList.querySelectorAll('button.scene')) {
    const on = b.dataset.scene.toLowerCase() === current;
    b.classList.toggle('current', on);
    b.classList.toggle('going', on && stats.unseen);
    if (on) b.setAttribute('aria-current', 'true');
    else b.removeAttribute('aria-current');
  }
}

// To a scene of this program: before the start it is where the show
// starts; while the show runs, the module starts it again there.
function JumpTo(name) {
  startScene = name;
  history.replaceState(null, '', AddressWith({ scene: name }));
  if (!running) {
    Start();
    return;
  }
  if (stats.paused) SetPaused(false);
  Module._web_jump();
}

function BuildProgramList() {
  const list = $('programs');
  for (const [name, words] of kPrograms) {
    const link = Element('a', { href: AddressWith({ program: name, scene: null }) },
      Element('span', { className: 'name', textContent: name }), Element('span', { className: 'words', textContent: words }));
    if (name === program) link.setAttribute('aria-current', 'page');
    list.append(Element('li', {}, link));
  }
}

// ---- the controls: one button an action, for the mouse and touch ----
const kIcons = {
  play: 'M8 5v14l11-7z', pause: 'M7 5h4v14H7zM13 5h4v14h-4z', next: 'M6 5l9 7-9 7zM16 5h3v14h-3z',
  again: 'M6 5h3v14H6zM20 5l-9 7 9 7z',
  scenes: 'M4 6h3v2H4zM9 6h11v2H9zM4 11h3v2H4zM9 11h11v2H9zM4 16h3v2H4zM9 16h11v2H9z',
  sound: 'M4 9h4l5-4v14l-5-4H4zM16 8.5a5 5 0 010 7M18.5 6a8.5 8.5 0 010 12',
  mute: 'M4 9h4l5-4v14l-5-4H4zM16 9l5 6M21 9l-5 6',
  xray: 'M3 5h11v9H3zM16 5h5v14h-5zM3 16h11v3H3z', shot: 'M4 8h4l2-3h4l2 3h4v11H4zM12 10a3.5 3.5 0 100 7 3.5 3.5 0 000-7z',
  full: 'M4 4h6v2H6v4H4zM14 4h6v6h-2V6h-4zM4 14h2v4h4v2H4zM18 14h2v6h-6v-2h4z', keys: 'M3 7h18v10H3zM6 10h2v2H6zM10 10h2v2h-2zM14 10h2v2h-2zM7 14h10v1.5H7z',
};

function Icon(path) {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  const p = document.createElementNS('http://www.w3.org/2000/svg', 'path');
  p.setAttribute('d', path);
  svg.append(p);
  return svg;
}

const buttons = {};
const kButtons = [
  ['pause', 'play', 'Play', 'Pause or play (F5)'],
  ['nextScene', 'next', 'Next scene', 'On to the next scene (Page Down)'],
  ['restartScene', 'again', 'Again', 'This scene again from its start (Page Up)'],
  ['scenes', 'scenes', 'Scenes', 'Show or hide the scene list'],
  ['mute', 'sound', 'Sound', 'Sound off or on (F8)'],
  ['xray', 'xray', 'X-ray', 'X-ray: how the frame is made (F2)'],
  ['screenshot', 'shot', 'Save picture', 'Save the picture as PNG (F12)'],
  ['fullscreen', 'full', 'Full screen', 'Full screen (F11)'],
  ['keyList', 'keys', 'Keys', 'The keys (F1)'],
];

function BuildControls() {
  const bar = $('controls');
  for (const [action, icon, label, title] of kButtons) {
    const b = Element('button', { type: 'button', title, className: 'control' });
    b.dataset.action = action;
    b.setAttribute('aria-label', label);
    b.append(Icon(kIcons[icon]), Element('span', { className: 'label', textContent: label }));
    b.addEventListener('click', () => HostAction(action));
    buttons[action] = b;
    bar.append(b);
  }
}

function SetIcon(button, path, label) {
  button.querySelector('path').setAttribute('d', path);
  button.querySelector('.label').textContent = label;
  button.setAttribute('aria-label', label);
}

function UpdateButtons() {
  if (!buttons.pause) return;
  const playing = running && !stats.paused;
  SetIcon(buttons.pause, playing ? kIcons.pause : kIcons.play, playing ? 'Pause' : 'Play');
  SetIcon(buttons.mute, stats.muted ? kIcons.mute : kIcons.sound, stats.muted ? 'Sound off' : 'Sound');
  buttons.xray.setAttribute('aria-pressed', String(stats.xray));
  buttons.keyList.setAttribute('aria-pressed', String(!keyList.hidden));
  // Upright the list is always there, under the picture: the button scrolls to it.
  buttons.scenes.setAttribute('aria-pressed', String(!portraitQuery.matches && SideShown()));
  buttons.nextScene.disabled = buttons.restartScene.disabled = !running;
}

function BuildKeyList() {
  const table = $('keys-table');
  for (const { keys: k, words } of Object.values(kActions)) {
    table.append(Element('tr', {}, Element('th', { textContent: k }), Element('td', { textContent: words })));
  }
  $('keys-close').addEventListener('click', () => ToggleKeyList(false));
}

// ---- the title: program and scene ----
function ShowTitle() {
  const scene = stats.unseen ? '' : stats.scene;
  const text = scene ? `${scene} \u00B7 ${stats.titleProgram || program}` : (stats.titleProgram || program);
  titleLine.textContent = text;
  document.title = `${text} \u2014 kambrel`;
}

// ---- the module ----
function SetUnseen(unseen) {
  if (unseen === stats.unseen) return;
  stats.unseen = unseen;
  if (!unseen) stats.skip = null;
  document.body.classList.toggle('unseen', unseen);
  Lasting(LastingNow());
  ShowTitle();
}

let running = false;
let ready = false;
let startWanted = false;

function Start() {
  if (stats.error) return;
  if (running || stats.ended) {
    if (stats.ended) location.reload();
    return;
  }
  startBox.classList.add('starting');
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
  if (!CheckOptions()) return;
  startBox.hidden = true;
  running = true;
  stats.startMs = performance.now();
  Module._web_xray(stats.xray ? 1 : 0);
  UpdateButtons();
  window.Module.callMain(ProgramArguments());
}

// A page opened by a link (autostart) has no click yet: sound waits for the first.
function WakeSound() {
  if (audio && audio.state === 'suspended' && !stats.paused) audio.resume().catch(() => {});
}
document.addEventListener('pointerdown', WakeSound, true);
document.addEventListener('keydown', WakeSound, true);

window.Module = {
  print: (line) => { stats.output.push(line); console.log(line); },
  printErr: (line) => { stats.output.push(line); console.warn(line); },
  onRuntimeInitialized: () => {
    ready = stats.ready = true;
    $('loading').hidden = true;
    if (!stats.error && !CheckOptions()) return;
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
    AskPaint();
  },
  kambrelPanel: (rows, width, first, count) => {
    panelImage.data.set(rows, 4 * width * first);
    panelDirty = [Math.min(panelDirty[0], first), Math.max(panelDirty[1], first + count)];
    AskPaint();
    stats.panelRows += count;
  },
  kambrelShownFps: () => shownFps,
  kambrelJumpScene: () => startScene,
  kambrelTakeKey: () => (keys.length ? keys.shift() : -1),
  kambrelPaused: () => stats.paused,
  kambrelNotice: (text, ms) => Notice(text[0].toUpperCase() + text.slice(1), ms),
  kambrelHint: () => {
    Notice(touch ? 'Tap the next-scene button to go on' : 'Esc: next scene   F1: keys', kHintMs);
  },
  kambrelRunBegins: (scene) => {
    stats.runs += 1;
    stats.runStarts.push(stats.hashes.length);
    stats.unseen = !!scene;
    stats.skip = null;
    document.body.classList.toggle('unseen', stats.unseen);
    if (scene) startScene = scene;
    Lasting(LastingNow());
    MarkScene();
  },
  kambrelProgress: (active, heading, toGo, passing, virtualS) => {
    stats.skip = active ? { heading, toGo, passing, virtualS } : null;
    SetUnseen(active);
    if (active) Lasting(LastingNow());
    MarkScene();
  },
  kambrelTitle: (name, scene, unseen) => {
    stats.titleProgram = name || program;
    stats.scene = scene;
    SetUnseen(unseen);
    if (scene && !stats.unseen) {
      // The address names the scene on screen: a link to it starts there.
      startScene = scene;
      history.replaceState(null, '', AddressWith({ scene }));
    }
    ShowTitle();
    MarkScene();
  },
  kambrelBadOption: (message) => {
    const m = /^--([a-z-]+): (.*?)(?:, got "([^]*)")?$/.exec(message);
    if (m && query.has(m[1])) BadParameter(m[1], query.get(m[1]), m[2]);
    else ShowError('The show cannot start.', [message], [['Start the show with no options', AddressWith(Object.fromEntries(kOptions.map((k) => [k, null])))]]);
  },
  kambrelSceneMissing: (scene, names) => {
    BadParameter('scene', scene, `this run of ${program} has the scenes ${names}`);
  },
  kambrelShot: (stem, pixels, width, height, palette, rgb, wideW, wideH) => {
    SaveShot(stem, pixels, width, height, palette, rgb, wideW, wideH).catch((e) => Notice('Could not save: ' + e.message, 4000));
  },
  kambrelEnded: (code) => {
    running = false;
    if (stats.paused) SetPaused(false);
    SetFastForward(false);
    stats.ended = true;
    stats.exitCode = code;
    if (pendingPairs && audio && audio.state === 'running') QueueSound();
    SetUnseen(false);
    Lasting('');
    UpdateButtons();
    if (code !== 0) {
      if (!stats.error) {
        const said = stats.output.filter((l) => /\S/.test(l)).slice(-3);
        ShowError(`The show stopped with an error (exit code ${code}).`, said.length ? said : ['It said nothing more.'],
          [['Start again', location.href], ['Start the whole show from its beginning', location.pathname]]);
      }
      return;
    }
    $('play').replaceChildren(Element('span', { className: 'big', textContent: '\u21BB' }), ' The end. Play again');
    $('start-keys').textContent = '';
    startBox.classList.remove('starting');
    startBox.hidden = false;
  },
};

// ---- the page ----
function Describe() {
  const words = kPrograms.find(([n]) => n === program);
  $('start-what').textContent = program === 'kambrel' ? '' : program;
  if (startScene) $('start-what').textContent = `at ${startScene}`;
  const keysLine = touch
    ? 'The buttons under the picture: play or pause, next scene, this scene again, the list of scenes, sound, x-ray, ' +
      'save picture, full screen and keys.'
    : 'Esc: next scene \u00B7 F1: keys \u00B7 F2: x-ray \u00B7 F5: pause \u00B7 F11: full screen';
  $('start-words').textContent = words ? words[1][0].toUpperCase() + words[1].slice(1) + '.' : '';
  $('start-keys').textContent = keysLine;
  $('bar-keys').textContent = touch ? '' : 'Esc next scene \u00B7 F1 keys';
}

document.body.classList.toggle('touch', touch);
PrimeScreens();
BuildControls();
BuildKeyList();
BuildProgramList();
BuildSceneList();
Describe();
titleLine.textContent = program;
$('play').addEventListener('click', Start);
stage.addEventListener('click', (e) => {
  if (!running && !stats.error && !stats.ended && !(e.target instanceof HTMLAnchorElement)) Start();
});
const shortQuery = window.matchMedia('(orientation: landscape) and (max-height: 520px)');
const Short = () => { document.body.classList.toggle('short', shortQuery.matches); UpdateButtons(); Layout(); };
shortQuery.addEventListener('change', Short);
Short();
if (CheckProgramAndScene()) MarkScene();
UpdateButtons();
Layout();

if (!stats.error) {
  const script = document.createElement('script');
  script.src = 'kambrel.js';
  document.body.appendChild(script);
}
