// The page as a person uses it, in Debian's Chromium: nothing runs before
// the click, the click starts the program in real time, the title line
// follows the scene, a real Esc reaches the program and ends the scene, the
// host keys stay on the page (key list, mute, pause, one Page Down) and never
// reach the program, and the picture keeps 4:3 inside its border.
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

    const readTrace = () => page.evaluate(() => Module.FS.readFile('/trace.jsonl', { encoding: 'utf8' }));
    const keyEvents = (text) => (text.match(/"event":"key"/g) || []).length;
    // The scene reads every key it is given (and traces it): none of these may come.
    await page.waitForFunction(() => window.kambrelStats.frames > 200, { timeout: 10000 });
    const before = keyEvents(await readTrace());
    for (const key of ['F9', 'F10', 'F2', 'F6', 'F7', 'F12', 'PageUp']) await page.keyboard.press(key);
    await sleep(400);
    check(keyEvents(await readTrace()) === before &&
      (await page.evaluate(() => document.getElementById('title').textContent)).includes('ShadeBobs2'),
      'host keys (F9, F10, F2, F6, F7, F12, Page Up) never reach the program');

    await page.keyboard.press('F1');
    const listShown = await page.evaluate(() => {
      const list = document.getElementById('keys');
      return !list.hidden && list.getBoundingClientRect().height > 50 && list.textContent.includes('Page Down');
    });
    await page.keyboard.press('F1');
    check(listShown && await page.evaluate(() => document.getElementById('keys').hidden), 'F1 shows the key list and hides it');

    const gainAt = () => page.evaluate(() => window.kambrelStats.gain());
    const gains = [await gainAt()];
    await page.keyboard.press('F8');
    gains.push(await gainAt(), await page.evaluate(() => !document.getElementById('notice').hidden));
    await page.keyboard.press('F8');
    gains.push(await gainAt());
    await page.keyboard.press('F9');
    gains.push(await gainAt());
    await page.keyboard.press('F10');
    gains.push(await gainAt());
    check(gains[0] === 1 && gains[1] === 0 && gains[2] === true && gains[3] === 1 && Math.abs(gains[4] - 0.81) < 1e-6 &&
      gains[5] === 1, `F8 mutes (notice shown) and unmutes, F9/F10 step the volume (gains ${gains.join(', ')})`);

    const frameNumber = () => page.evaluate(() => window.kambrelStats.lastNumber);
    await page.keyboard.press('Pause');
    await sleep(100);
    const pausedAt = await frameNumber();
    await sleep(500);
    const stillAt = await frameNumber();
    const audioPaused = await page.evaluate(() => window.kambrelStats.audioState());
    await page.keyboard.press('Pause');
    await sleep(500);
    const resumedAt = await frameNumber();
    // 0.5 s on at 70 frames/s is 35: more would be virtual time catching up on the pause.
    check(pausedAt === stillAt && audioPaused === 'suspended' && resumedAt > stillAt && resumedAt - stillAt <= 50,
      `Pause holds the frames (${pausedAt} -> ${stillAt} in 0.5 s, sound ${audioPaused}) and resumes without catching up (${resumedAt - stillAt} frames in 0.5 s)`);

    // Two presses at once: the scene gets one Esc, the next scene none.
    const traceBefore = await readTrace();
    await page.evaluate(() => {
      for (let i = 0; i < 2; ++i) document.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageDown', bubbles: true }));
    });
    await page.waitForFunction(() => document.getElementById('title').textContent.includes('ShadeBobs3'), { timeout: 10000 });
    await sleep(1000);
    const skipTrace = (await readTrace()).slice(traceBefore.length);
    check(keyEvents(skipTrace) === 1 && /"event":"key","code":27\}\n[^\n]*"event":"scene_end","scene":"ShadeBobs2"/.test(skipTrace) &&
      (await page.evaluate(() => document.getElementById('title').textContent)).includes('ShadeBobs3'),
      'Page Down gives the scene one Esc (twice at once: still one scene)');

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
