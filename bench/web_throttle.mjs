// The page on a slow machine: Debian's Chromium with its CPU throttled
// (CDP Emulation.setCPUThrottlingRate, 4x unless told), the show in real
// time: the boot screen (the first program's text mode), glowdab, and
// glowdab with the x-ray view. Each setting is run RUNS times (3 unless
// told), a window of wall time each, and every figure is the median of its
// runs:
//   made      frames the module made a second (70.09 is on time)
//   late      frames that came more than a display frame (1/60 s) behind the
//             pace of the window's best (least lagging) frame
//   painted   pictures painted a second; the page paints at the display's
//             rate (60 Hz here), so a show that changes its picture every
//             frame (70.09 a second) is painted at most 60 times
//   dropped   display frames missed with a picture waiting: the page asks
//             for an animation frame when it has something to paint, which
//             comes at the next display frame unless the main thread is
//             busy; each display frame beyond that one counts (by the
//             animation frame's own time)
//   replaced  pictures handed over and replaced by the next before a paint
//   wasm      the module's share of the main thread: its timer turns (the
//             Asyncify resumes), less the page code it calls in them
//   calls     the page code the module calls (sound, picture, panel)
//   paint     the page's animation-frame painting
//   busy      the main thread's busy share (Chromium's TaskDuration)
// Then the page's download, each file and all, raw and gzipped (level 9).
// Prints figures; asserts nothing.
//
//   NODE_MODULES_DIR=build-web/node node bench/web_throttle.mjs SITE_DIR [RATE [SECONDS [RUNS]]]
import { gzipSync } from 'node:zlib';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Launch, Serve } from '../hosts/web/test/web_support.mjs';

const [siteArg, rateArg = '4', secondsArg = '10', runsArg = '3'] = process.argv.slice(2);
if (!siteArg) {
  console.error('usage: node bench/web_throttle.mjs SITE_DIR [RATE [SECONDS [RUNS]]]');
  process.exit(2);
}
const site = resolve(siteArg), rate = Number(rateArg), seconds = Number(secondsArg), runs = Number(runsArg);
const kFrameRate = 25175000 / 359200;
const kDisplayS = 1 / 60;
const kSettleS = 2;  // after the first picture (and the x-ray view's start), before the window
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// In the page before its scripts: when each frame came, pictures handed
// over, paints of the picture's canvas, when each animation frame ran, and
// the time spent in timer turns, animation frames and the page calls the
// module makes.
function Hooks() {
  const seen = window.kambrelBench = { arrivals: [], pictures: 0, paints: 0, rafs: 0, missed: 0, timerMs: 0, rafMs: 0, callsMs: 0 };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (this.canvas.classList.contains('screen')) ++seen.paints;
    return put.apply(this, args);
  };
  const timed = (callback, into) => function (...args) {
    const t0 = performance.now();
    try {
      return callback.apply(this, args);
    } finally {
      seen[into] += performance.now() - t0;
    }
  };
  // The module is resumed from timers (emscripten_sleep); the page's own are rare (notices).
  const realTimeout = window.setTimeout.bind(window);
  window.setTimeout = (callback, ...rest) => realTimeout(typeof callback === 'function' ? timed(callback, 'timerMs') : callback, ...rest);
  const realRaf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    const asked = performance.now();
    return realRaf((t) => {
      // t is the display frame's own time: one within a display frame of the
      // asking is on time, each display frame later was missed.
      seen.missed += Math.max(0, Math.ceil((t - asked - 1) / (1000 / 60)) - 1);
      ++seen.rafs;
      timed(callback, 'rafMs')(t);
    });
  };
  let module;
  const wrap = (m) => {
    if (!m || m.kambrelBenchWrapped || !m.kambrelPacket || !m.kambrelPicture) return m;
    m.kambrelBenchWrapped = true;
    const { kambrelPacket: packet, kambrelPicture: picture, kambrelPanel: panel } = m;
    m.kambrelPacket = timed(function (stereo, number, ...rest) {
      if (number >= 0) seen.arrivals.push(performance.now());
      return packet.call(this, stereo, number, ...rest);
    }, 'callsMs');
    m.kambrelPicture = timed(function (...args) {
      ++seen.pictures;
      return picture.apply(this, args);
    }, 'callsMs');
    if (panel) m.kambrelPanel = timed(panel, 'callsMs');
    return m;
  };
  Object.defineProperty(window, 'Module', { configurable: true, get: () => module, set: (m) => { module = wrap(m); } });
}

// One run of a setting: its figures, or null when the program ended inside the window.
async function Measure(browser, url, program, xray) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  page.on('pageerror', (e) => console.log(`${program}: page error: ${e.message}`));
  await page.evaluateOnNewDocument(Hooks);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  await page.goto(url + 'index.html?' + new URLSearchParams({ program, autostart: '1' }), { waitUntil: 'load' });
  await page.waitForFunction(() => window.kambrelBench.pictures > 0, { timeout: 120000, polling: 50 });
  let xrayOn = false;
  if (xray) {
    await page.keyboard.press('F2');
    xrayOn = await page.evaluate(() => window.kambrelStats && window.kambrelStats.xray);
  }
  await sleep(kSettleS * 1000);
  const look = () => page.evaluate(() => {
    const s = window.kambrelBench;
    return { now: performance.now(), frames: s.arrivals.length, pictures: s.pictures, paints: s.paints, missed: s.missed,
      timerMs: s.timerMs, rafMs: s.rafMs, callsMs: s.callsMs, ended: !!window.kambrelStats.ended };
  });
  const a = await look(), busyA = await busy();
  await sleep(seconds * 1000);
  const b = await look(), busyB = await busy();
  const arrivals = await page.evaluate((a, b) => window.kambrelBench.arrivals.slice(a, b), a.frames, b.frames);
  await page.close();
  if (b.ended) return null;

  const wall = (b.now - a.now) / 1000;
  // Lag of frame k behind the pace: its arrival less its due time, from the
  // least lag in the window (the pace the show could keep at best).
  const lags = arrivals.map((t, k) => t / 1000 - k / kFrameRate);
  const least = Math.min(...lags);
  const pictures = b.pictures - a.pictures, paints = b.paints - a.paints;
  const share = (ms) => (100 * ms) / 1000 / wall;
  return {
    xrayOn,
    made: (b.frames - a.frames) / wall,
    late: lags.filter((l) => l - least > kDisplayS).length,
    worstMs: 1000 * (Math.max(...lags) - least),
    handed: pictures / wall,
    painted: paints / wall,
    dropped: b.missed - a.missed,
    replaced: Math.max(0, pictures - paints),
    wasm: share(b.timerMs - a.timerMs - (b.callsMs - a.callsMs)),
    calls: share(b.callsMs - a.callsMs),
    paint: share(b.rafMs - a.rafMs),
    busy: (100 * (busyB - busyA)) / wall,
  };
}

const Median = (values) => {
  const v = [...values].sort((x, y) => x - y);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

console.log(`Chromium CPU throttled ${rate}x; ${runs} runs a setting, windows of ${seconds} s, ${kSettleS} s after the first ` +
  'picture; medians');
const { server, url } = await Serve(site);
const browser = await Launch();
try {
  for (const [label, program, xray] of [['boot screen (kambrel)', 'kambrel', false], ['glowdab', 'glowdab', false],
    ['glowdab with the x-ray view', 'glowdab', true]]) {
    const all = [];
    for (let i = 0; i < runs; ++i) {
      const figures = await Measure(browser, url, program, xray);
      if (figures) all.push(figures);
    }
    if (!all.length) {
      console.log(`${label}: the program ended inside every window`);
      continue;
    }
    const m = (key) => Median(all.map((f) => f[key]));
    const note = xray && !all.every((f) => f.xrayOn) ? ' (F2 did not turn the x-ray view on in every run)' : '';
    console.log(`${label}${note}: ${m('made').toFixed(2)} frames/s made (of ${kFrameRate.toFixed(2)}), ` +
      `${m('late')} late (worst ${m('worstMs').toFixed(0)} ms behind); ${m('painted').toFixed(1)} pictures/s painted ` +
      `of ${m('handed').toFixed(1)} handed over, ${m('replaced')} replaced before a paint; ${m('dropped')} display frames ` +
      `dropped; main thread: wasm ${m('wasm').toFixed(1)}%, page calls ${m('calls').toFixed(1)}%, ` +
      `painting ${m('paint').toFixed(1)}%, busy in all ${m('busy').toFixed(1)}%`);
  }
} finally {
  await browser.close();
  server.close();
}

let raw = 0, packed = 0;
const lines = [];
for (const name of readdirSync(site).sort()) {
  const path = join(site, name);
  if (!statSync(path).isFile()) continue;
  const bytes = readFileSync(path);
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  lines.push(`  ${name.padEnd(16)} ${String(bytes.length).padStart(9)} ${String(gz).padStart(9)}`);
}
console.log(`download: ${raw} bytes, ${packed} gzipped\n  ${'file'.padEnd(16)} ${'bytes'.padStart(9)} ${'gzipped'.padStart(9)}\n` +
  lines.join('\n'));
