// Figures of the page in real time, in Debian's Chromium: time from
// navigation to the first picture, frames and sound samples a second, and
// the main thread's busy share (Chrome's TaskDuration over wall time) in a
// window of the run. Prints one line; asserts nothing (see browser_test.mjs).
//
//   node measure.mjs SITE_DIR PROGRAM FROM_S TO_S [SCREENSHOT.png]
//
// FROM_S..TO_S: the window, in seconds after the program started.
import { resolve } from 'node:path';
import { Launch, Serve } from './web_support.mjs';

const [siteArg, program, fromArg, toArg, shot] = process.argv.slice(2);
if (!siteArg || !program || !fromArg || !toArg) {
  console.error('usage: node measure.mjs SITE_DIR PROGRAM FROM_S TO_S [SCREENSHOT.png]');
  process.exit(2);
}
const from = Number(fromArg), to = Number(toArg);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const { server, url } = await Serve(resolve(siteArg));
const browser = await Launch();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 1024 });
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const stats = () => page.evaluate(() => {
    const s = window.kambrelStats;
    return { frames: s.frames, samples: s.samples, paintMs: s.paintMs, pictures: s.pictures, startMs: s.startMs, firstPictureMs: s.firstPictureMs, now: performance.now(), ended: s.ended };
  });

  await page.goto(url + 'index.html?' + new URLSearchParams({ program, autostart: '1' }), { waitUntil: 'load' });
  await page.waitForFunction(() => window.kambrelStats.firstPictureMs > 0, { timeout: 60000, polling: 10 });
  const first = await stats();
  await page.waitForFunction((ms) => performance.now() - window.kambrelStats.startMs >= ms, { timeout: 0, polling: 20 }, from * 1000);
  const a = await stats(), busyA = await taskSeconds();
  await sleep((to - from) * 1000);
  const b = await stats(), busyB = await taskSeconds();
  if (b.ended) throw new Error(`${program} ended inside the window`);
  const wall = (b.now - a.now) / 1000;
  console.log(`${program}: first picture ${first.firstPictureMs.toFixed(0)} ms after navigation ` +
    `(${(first.firstPictureMs - first.startMs).toFixed(0)} ms after start); ` +
    `${from}-${to} s: ${((b.frames - a.frames) / wall).toFixed(2)} frames/s, ` +
    `${((b.samples - a.samples) / wall).toFixed(0)} samples/s, main thread busy ${(100 * (busyB - busyA) / wall).toFixed(1)}% ` +
    `(painting ${((b.paintMs - a.paintMs) / wall / 10).toFixed(1)}%, ${((b.pictures - a.pictures) / wall).toFixed(1)} pictures/s)`);
  if (shot) await page.screenshot({ path: shot });
} finally {
  await browser.close();
  server.close();
}
