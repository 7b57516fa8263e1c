// The x-ray panel the page paints against the native frame dumps' panel, in
// Debian's Chromium: the first FRAMES frames of one seeded autoplay run of
// PROGRAM, the panel read back from the page's canvas (#panel) after each
// frame and compared, every pixel, with the right-hand 320x720 of the native
// --headless --xray --frames run's NNNNNN-xray.png of the same frame.
//
// The page shows the panel of every 4th frame while the show plays, as the
// window does, and of every frame while it is paused: register highlights
// and the outlines of written palette entries are what happened since the
// panel last looked, so only the every-frame panel is the frame dumps'. The
// test holds the page paused (the module's pause query answers yes) and
// steps it FRAMES frames, as F6 does, with the x-ray view turned on by F2
// before the start.
//
// What differs by host, and how the test deals with it:
//   fps shown  ("70.1 fps shown"): the page measures the pictures it shows
//            on the wall clock; the frame dumps give the frame rate. The test
//            hands the module the native figure, so the line is compared
//            whole: the busy share beside it and its bar are virtual time
//            (the machine's charged work, pc/machine.cpp) and match as they are.
// The program and scene lines are those the frame carries (named at its
// retrace), however far behind the machine a host draws: they compare too.
// Every pixel of every frame must match.
//
//   node xray_test.mjs SITE_DIR NATIVE_SHOW_DIR PROGRAM [SEED AUTOPLAY_S FRAMES]
//
// Exit 0 when every frame's panel matches, 1 on a difference, 2 when the
// run could not be made.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { DecodePng, HashWords, Launch, Serve } from './web_support.mjs';

const [siteArg, showArg, program, seed = '1', autoplay = '1', framesArg = '140'] = process.argv.slice(2);
const site = siteArg && resolve(siteArg), showDir = showArg && resolve(showArg);
const frames = Number(framesArg);
if (!siteArg || !showArg || !program || !(frames >= 1)) {
  console.error('usage: node xray_test.mjs SITE_DIR NATIVE_SHOW_DIR PROGRAM [SEED AUTOPLAY_S FRAMES]');
  process.exit(2);
}
const kPanelW = 320, kPanelH = 720;  // hosts/xray/xray_panel.h
const kViewW = 1280, kPanelLeft = 960;  // the x-ray view: the picture, then the panel (xray_view.h)
const kNativeFps = 25175000 / 359200;   // what the headless host gives the panel (hosts/headless_host.cpp)
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const Name = (n) => String(n).padStart(6, '0');

// The panel of a native x-ray view, as little-endian RGBA words (a canvas's).
function NativePanel(png) {
  const { width, height, channels, pixels } = DecodePng(png);
  if (width !== kViewW || height !== kPanelH || channels !== 3) throw new Error(`an x-ray view of ${width}x${height}`);
  const words = new Uint32Array(kPanelW * kPanelH);
  for (let y = 0; y < kPanelH; ++y) {
    for (let x = 0; x < kPanelW; ++x) {
      const i = 3 * (y * kViewW + kPanelLeft + x);
      words[y * kPanelW + x] = (0xFF000000 | pixels[i + 2] << 16 | pixels[i + 1] << 8 | pixels[i]) >>> 0;
    }
  }
  return words;
}

// Runs in the page before its scripts. The module's pause query says yes
// and its shown-fps figure is the native one; each frame's panel is painted
// when the frame is complete (the next frame's packet, or the test's last
// look), read back and hashed against the native hash of that frame. The
// first panel that differs is kept whole.
function PageHooks(hashSource, nativeFps) {
  const HashWords = (0, eval)('(' + hashSource + ')');
  const seen = window.kambrelXray = { expected: null, looked: [], differing: 0, first: null, error: '' };

  const realRaf = window.requestAnimationFrame.bind(window);
  const waiting = new Map();
  window.requestAnimationFrame = (callback) => {
    const id = realRaf((t) => { if (waiting.delete(id)) callback(t); });
    waiting.set(id, callback);
    return id;
  };
  let open = -1;  // the frame whose panel is being handed over
  seen.close = () => {
    if (open < 0) return;
    const number = open;
    open = -1;
    const due = [...waiting.values()];
    waiting.clear();
    for (const callback of due) callback(performance.now());
    const canvas = document.getElementById('panel');
    const words = new Uint32Array(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
    const hash = HashWords(words, 320, 720);
    seen.looked.push(number);
    if (canvas.width === 320 && canvas.height === 720 && hash === seen.expected[number]) return;
    if (seen.differing++ === 0) {
      const bytes = new Uint8Array(words.buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      seen.first = { number, width: canvas.width, height: canvas.height, data: btoa(text) };
    }
  };

  const wrap = (m) => {
    if (!m || typeof m !== 'object' || m.kambrelXrayWrapped) return m;
    m.kambrelXrayWrapped = true;
    const packet = m.kambrelPacket;
    if (!packet || !m.kambrelPaused || !m.kambrelShownFps) {
      seen.error ||= 'the page gives the module no kambrelPacket, kambrelPaused or kambrelShownFps';
      return m;
    }
    m.kambrelPaused = () => true;
    m.kambrelShownFps = () => nativeFps;
    m.kambrelPacket = function (stereo, number, ...rest) {
      seen.close();
      if (number >= 0) open = number;
      return packet.call(this, stereo, number, ...rest);
    };
    return m;
  };
  let module;
  Object.defineProperty(window, 'Module', { configurable: true, get: () => module, set: (m) => { module = wrap(m); } });
}

const scratch = mkdtempSync(join(tmpdir(), 'kambrel-xray-test-'));
let failed = false;
const fail = (what) => {
  console.log('FAIL ' + what);
  failed = true;
};

try {
  // Native, ended once frame FRAMES is written: its x-ray view (written
  // before it) and all before are whole then.
  const t0 = Date.now();
  const dir = join(scratch, 'f');
  const child = spawn(join(showDir, program),
    ['--headless', '--seed', seed, '--autoplay', autoplay, '--xray', '--frames', dir], { cwd: scratch, stdio: 'ignore' });
  const ended = new Promise((done) => child.on('close', done));
  while (!existsSync(join(dir, Name(frames) + '.png')) && child.exitCode === null && Date.now() - t0 < 120000) await sleep(50);
  child.kill();
  await ended;
  const expected = [];
  for (let n = 0; n < frames && existsSync(join(dir, Name(n + 1) + '.png')); ++n)
    expected.push(HashWords(NativePanel(readFileSync(join(dir, Name(n) + '-xray.png'))), kPanelW, kPanelH));
  if (expected.length < frames) throw new Error(`the native run wrote ${expected.length} whole x-ray views, not ${frames}`);
  console.log(`native: ${frames} x-ray views, ${((Date.now() - t0) / 1000).toFixed(1)} s`);

  // The page: x-ray on, FRAMES steps asked for, then started.
  const { server, url } = await Serve(site);
  const browser = await Launch();
  let seen;
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 800 });
    page.on('pageerror', (e) => console.log('page error: ' + e.message));
    await page.evaluateOnNewDocument(PageHooks, HashWords.toString(), kNativeFps);
    const t1 = Date.now();
    await page.goto(url + 'index.html?' + new URLSearchParams({ program, seed, autoplay, unpaced: '1' }),
      { waitUntil: 'load', timeout: 0 });
    await page.waitForFunction(() => window.kambrelStats && window.kambrelStats.ready, { timeout: 0, polling: 100 });
    await page.evaluate((hashes, steps) => {
      window.kambrelXray.expected = hashes;
      for (let i = 0; i < steps; ++i) Module._web_step();
    }, expected, frames);
    await page.keyboard.press('F2');
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => window.kambrelStats.frames >= n || window.kambrelStats.ended,
      { timeout: 0, polling: 100 }, frames);
    seen = await page.evaluate(() => {
      window.kambrelXray.close();
      const { looked, differing, first, error } = window.kambrelXray;
      return { looked, differing, first, error, xray: window.kambrelStats.xray, frames: window.kambrelStats.frames };
    });
    console.log(`web: ${seen.frames} frames, ${((Date.now() - t1) / 1000).toFixed(1)} s`);
  } finally {
    await browser.close();
    server.close();
  }
  if (seen.error) throw new Error(seen.error);
  if (!seen.xray) fail('F2 did not turn the x-ray view on');

  const inOrder = seen.looked.length === frames && seen.looked.every((n, i) => n === i);
  if (!inOrder) fail(`the page's panels were of frames ${seen.looked.slice(0, 5).join(', ')}... (${seen.looked.length}), not 0..${frames - 1}`);
  if (seen.first) {
    // Where the first differing panel differs, pixel by pixel.
    const { number, width, height } = seen.first;
    const got = new Uint32Array(new Uint8Array(Buffer.from(seen.first.data, 'base64')).buffer);
    const want = NativePanel(readFileSync(join(dir, Name(number) + '-xray.png')));
    let count = 0, x0 = kPanelW, y0 = kPanelH, x1 = -1, y1 = -1, firstAt = '';
    if (width !== kPanelW || height !== kPanelH) {
      fail(`the page's panel canvas is ${width}x${height}, not ${kPanelW}x${kPanelH}`);
    } else {
      for (let i = 0; i < want.length; ++i) {
        if (got[i] === want[i]) continue;
        const x = i % kPanelW, y = (i / kPanelW) | 0;
        if (!count++) firstAt = `(${x}, ${y}): page ${got[i].toString(16)}, native ${want[i].toString(16)} (ABGR)`;
        x0 = Math.min(x0, x);
        x1 = Math.max(x1, x);
        y0 = Math.min(y0, y);
        y1 = Math.max(y1, y);
      }
      fail(`the panel of frame ${number} differs from native in ${count} pixels, within x ${x0}..${x1}, ` +
        `y ${y0}..${y1}; first at ${firstAt}`);
    }
  }
  if (seen.differing) fail(`${seen.differing} of ${seen.looked.length} panels differ from native`);
  else if (inOrder) console.log(`x-ray: the panels of all ${frames} frames painted as native, every pixel`);
} catch (err) {
  console.log('ERROR ' + (err && err.stack || err));
  process.exitCode = 2;
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
if (failed) process.exitCode = 1;
else if (!process.exitCode) console.log(`XRAY OK: ${program}`);
