// Figures of the player in real time, in Debian's Chromium with its CPU
// slowed down (DevTools' CPU throttling): the frames the show makes a second
// against the machine's 70.086, the longest gap between two frames, the
// pictures painted a second and the main thread's busy share, in a window
// of the run; optionally with the x-ray view on. Prints one line; asserts
// nothing (page_test.mjs and browser_test.mjs do).
//
//   node player_measure.mjs SITE_DIR QUERY FROM_S TO_S [THROTTLE [xray]]
//
// QUERY: the page's query string ("program=glowdab"); FROM_S..TO_S: the
// window, in seconds after the start; THROTTLE: the slow-down (default 4).
import { resolve } from 'node:path';
import { Launch, Serve } from './web_support.mjs';

const [siteArg, queryArg, fromArg, toArg, throttleArg = '4', xrayArg = ''] = process.argv.slice(2);
if (!siteArg || !queryArg || !fromArg || !toArg) {
  console.error('usage: node player_measure.mjs SITE_DIR QUERY FROM_S TO_S [THROTTLE [xray]]');
  process.exit(2);
}
const from = Number(fromArg), to = Number(toArg), throttle = Number(throttleArg);
const kFrameRate = 25175000 / 359200;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

const { server, url } = await Serve(resolve(siteArg));
const browser = await Launch();
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: throttle });
  const taskSeconds = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  // Each frame's arrival, kept by the page's own hook on the module's packets.
  await page.evaluateOnNewDocument(() => {
    window.kambrelArrivals = [];
    let module;
    Object.defineProperty(window, 'Module', {
      configurable: true, get: () => module,
      set: (m) => {
        const packet = m.kambrelPacket;
        m.kambrelPacket = function (stereo, number, ...rest) {
          if (number >= 0) window.kambrelArrivals.push(performance.now());
          return packet.call(this, stereo, number, ...rest);
        };
        module = m;
      },
    });
  });
  const stats = () => page.evaluate(() => {
    const s = window.kambrelStats;
    return { frames: s.frames, number: s.lastNumber, pictures: s.pictures, paintMs: s.paintMs, now: performance.now(), ended: s.ended,
      arrivals: window.kambrelArrivals.length };
  });
  await page.goto(url + 'index.html?' + queryArg + '&autostart=1', { waitUntil: 'load' });
  await page.waitForFunction(() => window.kambrelStats.frames > 0, { timeout: 120000, polling: 50 });
  if (xrayArg === 'xray') await page.keyboard.press('F2');
  await page.waitForFunction((ms) => performance.now() - window.kambrelStats.startMs >= ms, { timeout: 0, polling: 50 }, from * 1000);
  const a = await stats(), busyA = await taskSeconds();
  await sleep((to - from) * 1000);
  const b = await stats(), busyB = await taskSeconds();
  if (b.ended) throw new Error('the show ended inside the window');
  const gaps = await page.evaluate((i, j) => {
    const t = window.kambrelArrivals.slice(i, j);
    let worst = 0;
    for (let k = 1; k < t.length; ++k) worst = Math.max(worst, t[k] - t[k - 1]);
    return worst;
  }, a.arrivals, b.arrivals);
  const wall = (b.now - a.now) / 1000;
  const made = b.number - a.number;
  const scene = await page.evaluate(() => window.kambrelStats.scene);
  console.log(`${queryArg}${xrayArg ? ' +x-ray' : ''} at ${throttle}x slower CPU, ${from}-${to} s (${scene}): ` +
    `${(made / wall).toFixed(2)} frames/s made (${(100 * made / (wall * kFrameRate)).toFixed(1)}% of 70.09), ` +
    `longest gap ${gaps.toFixed(1)} ms, ${((b.pictures - a.pictures) / wall).toFixed(1)} pictures/s painted, ` +
    `main thread busy ${(100 * (busyB - busyA) / wall).toFixed(1)}% (painting ${((b.paintMs - a.paintMs) / wall / 10).toFixed(1)}%)`);
} finally {
  await browser.close();
  server.close();
}
