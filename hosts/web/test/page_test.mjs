// The page as a person uses it, in Debian's Chromium: nothing runs before
// the click, the click starts the program in real time, the title line
// follows the scene, a real Esc reaches the program and ends the scene, and
// the picture keeps 4:3 inside its border.
//
//   node page_test.mjs SITE_DIR
//
// Exit 0 when all hold, 1 on a failure, 2 when the run could not be made.
import { resolve } from 'node:path';
import { Launch, Serve } from './web_support.mjs';

const site = process.argv[2] && resolve(process.argv[2]);
if (!site) {
  console.error('usage: node page_test.mjs SITE_DIR');
  process.exit(2);
}
let failed = false;
const check = (ok, what) => {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failed = true;
};
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

try {
  const { server, url } = await Serve(site);
  const browser = await Launch();
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 700 });
    page.on('pageerror', (e) => check(false, 'page error: ' + e.message));
    await page.goto(url + 'index.html?program=glowdab&trace=1', { waitUntil: 'load' });
    await page.waitForFunction(() => window.kambrelStats.ready, { timeout: 30000 });
    await sleep(300);
    check(await page.evaluate(() => window.kambrelStats.frames === 0 && !document.getElementById('start').hidden),
      'waits for a click, the start button shown');

    await page.click('#start');
    await page.waitForFunction(() => document.getElementById('title').textContent.includes('ShadeBobs1'), { timeout: 10000 });
    check(true, 'the click starts it; the title line names the scene');
    // The scene empties the keyboard queue as it starts; a key a second in is its own.
    await page.waitForFunction(() => window.kambrelStats.frames > 100, { timeout: 10000 });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('title').textContent.includes('ShadeBobs2'), { timeout: 10000 });
    const trace = await page.evaluate(() => Module.FS.readFile('/trace.jsonl', { encoding: 'utf8' }));
    check(/"event":"key","code":27\}\n[^\n]*"event":"scene_end","scene":"ShadeBobs1"/.test(trace),
      'Esc reaches the program and ends the scene');

    const box = await page.evaluate(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      const b = document.getElementById('border').getBoundingClientRect();
      return { w: c.width, h: c.height, inside: c.left > b.left && c.right < b.right && c.top > b.top && c.bottom < b.bottom };
    });
    check(Math.abs(box.w * 3 - box.h * 4) < 0.01 && box.w > 600 && box.inside,
      `picture ${box.w}x${box.h} (4:3) inside its border`);
  } finally {
    await browser.close();
    server.close();
  }
} catch (err) {
  console.log('ERROR ' + (err && err.stack || err));
  process.exitCode = 2;
}
if (failed) process.exitCode = 1;
else if (!process.exitCode) console.log('PAGE OK');
