// The page on a slow machine: Debian's Chromium with its CPU throttled
// (CDP Emulation.setCPUThrottlingRate, 4x unless told), the show in real
// time. For each case, over a window of wall time: frames the module made a
// second (70.09 is on time), frames late (come more than a display frame,
// 1/60 s, behind the pace the window began with) and the worst lag, pictures
// handed to the page and painted (a picture replaced before any paint is
// dropped), and the main thread's busy share (TaskDuration over wall time).
// Then the page's download, each file and all, raw and gzipped (level 9).
// Prints figures; asserts nothing.
//
//   NODE_MODULES_DIR=build-web/node node bench/web_throttle.mjs SITE_DIR [RATE [SECONDS]]
import { gzipSync } from 'node:zlib';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Launch, Serve } from '../hosts/web/test/web_support.mjs';

const [siteArg, rateArg = '4', secondsArg = '10'] = process.argv.slice(2);
if (!siteArg) {
  console.error('usage: node bench/web_throttle.mjs SITE_DIR [RATE [SECONDS]]');
  process.exit(2);
}
const site = resolve(siteArg), rate = Number(rateArg), seconds = Number(secondsArg);
const kFrameRate = 25175000 / 359200;
const kDisplayS = 1 / 60;
const kSettleS = 2;  // after the first picture, before the window
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// In the page before its scripts: when each frame came, pictures handed
// over, and paints of the picture's canvas.
function Hooks() {
  const seen = window.kambrelBench = { arrivals: [], pictures: 0, paints: 0 };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (this.canvas.id === 'screen') ++seen.paints;
    return put.apply(this, args);
  };
  let module;
  const wrap = (m) => {
    if (!m || m.kambrelBenchWrapped || !m.kambrelPacket || !m.kambrelPicture) return m;
    m.kambrelBenchWrapped = true;
    const { kambrelPacket: packet, kambrelPicture: picture } = m;
    m.kambrelPacket = function (stereo, number, ...rest) {
      if (number >= 0) seen.arrivals.push(performance.now());
      return packet.call(this, stereo, number, ...rest);
    };
    m.kambrelPicture = function (...args) {
      ++seen.pictures;
      return picture.apply(this, args);
    };
    return m;
  };
  Object.defineProperty(window, 'Module', { configurable: true, get: () => module, set: (m) => { module = wrap(m); } });
}

async function Measure(browser, url, label, program, xray) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  page.on('pageerror', (e) => console.log(`${label}: page error: ${e.message}`));
  await page.evaluateOnNewDocument(Hooks);
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  await page.goto(url + 'index.html?' + new URLSearchParams({ program, autostart: '1' }), { waitUntil: 'load' });
  await page.waitForFunction(() => window.kambrelBench.pictures > 0, { timeout: 120000, polling: 50 });
  let note = '';
  if (xray) {
    await page.keyboard.press('F2');
    await sleep(500);
    const on = await page.evaluate(() => window.kambrelStats && window.kambrelStats.xray);
    if (!on) note = ' (F2 gave no x-ray view on this page: measured without it)';
  }
  await sleep(kSettleS * 1000);
  const look = () => page.evaluate(() => {
    const s = window.kambrelBench;
    return { now: performance.now(), frames: s.arrivals.length, pictures: s.pictures, paints: s.paints, ended: !!window.kambrelStats.ended };
  });
  const a = await look(), busyA = await busy();
  await sleep(seconds * 1000);
  const b = await look(), busyB = await busy();
  const arrivals = await page.evaluate((from, to) => window.kambrelBench.arrivals.slice(from, to), a.frames, b.frames);
  await page.close();
  if (b.ended) return console.log(`${label}: the program ended inside the window`);

  const wall = (b.now - a.now) / 1000;
  // Lag of frame k behind the pace: its arrival less its due time, from the
  // least lag in the window (the pace the show could keep at best).
  const lags = arrivals.map((t, k) => t / 1000 - k / kFrameRate);
  const least = Math.min(...lags);
  const late = lags.filter((l) => l - least > kDisplayS).length;
  const worst = Math.max(...lags) - least;
  const pictures = b.pictures - a.pictures, paints = b.paints - a.paints;
  const dropped = Math.max(0, pictures - paints);
  console.log(`${label}${note}: ${((b.frames - a.frames) / wall).toFixed(2)} frames/s made (of ${kFrameRate.toFixed(2)}), ` +
    `${late} of ${arrivals.length} late (worst ${(worst * 1000).toFixed(0)} ms behind); ` +
    `${(pictures / wall).toFixed(1)} pictures/s handed over, ${(paints / wall).toFixed(1)} painted, ` +
    `${dropped} dropped (${pictures ? (100 * dropped / pictures).toFixed(1) : '0.0'}%); ` +
    `main thread busy ${(100 * (busyB - busyA) / wall).toFixed(1)}%`);
}

console.log(`Chromium CPU throttled ${rate}x; windows of ${seconds} s, ${kSettleS} s after the first picture`);
const { server, url } = await Serve(site);
const browser = await Launch();
try {
  await Measure(browser, url, 'boot screen (kambrel)', 'kambrel', false);
  await Measure(browser, url, 'glowdab', 'glowdab', false);
  await Measure(browser, url, 'glowdab with the x-ray view (F2)', 'glowdab', true);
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
