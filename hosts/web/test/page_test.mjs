// The page as a person uses it, in Debian's Chromium: nothing runs before
// the click, the click starts the program in real time, the title line
// follows the scene, a real Esc reaches the program and ends the scene, the
// host keys stay on the page (key list, mute, pause, frame step, fast
// forward, Page Down, x-ray, screenshot) and never reach the program,
// the picture keeps 4:3 inside its border; Page Down moves a scene a press
// (the boot screen too), unseen with a progress line and the page never
// frozen, and past the last scene ends the show; the scene list jumps (and
// the frames after a jump are the native --scene run's), ?scene= starts at
// a scene as native --scene does, Page Up starts the scene again, a bad
// query value is named on the page, and a phone's touch controls work
// without covering the picture, upright and on its side.
//
//   node page_test.mjs SITE_DIR [NATIVE_SHOW_DIR]
//
// With NATIVE_SHOW_DIR the frames after ?scene= and after a jump are
// compared with the native program's --scene --frames run.
// Exit 0 when all hold, 1 on a failure, 2 when the run could not be made.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { DecodeIndexedPng, Launch, Serve } from './web_support.mjs';

const site = process.argv[2] && resolve(process.argv[2]);
const showDir = process.argv[3] && resolve(process.argv[3]);
if (!site) {
  console.error('usage: node page_test.mjs SITE_DIR [NATIVE_SHOW_DIR]');
  process.exit(2);
}
let failed = false;
const check = (ok, what) => {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failed = true;
};
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const scratch = mkdtempSync(join(tmpdir(), 'kambrel-page-test-'));

// The module's FrameHash (hosts/web/web_frames.cpp) of a native frame.
function FrameHash(png) {
  const { width, height, pixels, palette } = DecodeIndexedPng(png);
  let h1 = 0x811C9DC5, h2 = 0x9E3779B9;
  const add = (v) => {
    h1 = Math.imul(h1 ^ v, 0x01000193);
    h2 = Math.imul(h2 ^ v, 0x5BD1E995);
    h2 ^= h2 >>> 15;
  };
  for (const v of [width & 0xFF, width >> 8, height & 0xFF, height >> 8]) add(v);
  for (let i = 0; i < 768; ++i) add(i < palette.length ? palette[i] : 0);
  for (let i = 0; i < pixels.length; ++i) add(pixels[i]);
  return (h1 >>> 0).toString(16).padStart(8, '0') + (h2 >>> 0).toString(16).padStart(8, '0');
}

// The first `count` frames of a native --headless --frames run, hashed; the
// run is ended once they are written (a show with autoplay runs on for minutes).
async function NativeHashes(program, args, count) {
  const dir = mkdtempSync(join(scratch, 'frames-'));
  const child = spawn(join(showDir, program), ['--headless', '--frames', join(dir, 'f'), ...args],
    { cwd: scratch, stdio: 'ignore' });
  const list = () => (existsSync(join(dir, 'f')) ? readdirSync(join(dir, 'f')).filter((f) => f.endsWith('.png')).sort() : []);
  const t0 = Date.now();
  while (list().length <= count && child.exitCode === null && Date.now() - t0 < 60000) await sleep(50);
  child.kill();
  return list().slice(0, count).map((f) => FrameHash(readFileSync(join(dir, 'f', f))));
}

// From now on: every line the notice shows, the longest the page went
// without painting (ms), and whether the picture was ever dimmed.
const watchPage = (page) => page.evaluate(() => {
  const seen = window.kambrelSeen = { notices: [], longestGapMs: 0, dimmed: false };
  const notice = document.getElementById('notice');
  const look = () => {
    if (!notice.hidden && seen.notices.at(-1) !== notice.textContent) seen.notices.push(notice.textContent);
    seen.dimmed ||= document.body.classList.contains('unseen');
  };
  new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  // A short unseen run begins and ends within one task: what each progress report left, at once.
  const progress = Module.kambrelProgress;
  Module.kambrelProgress = (...args) => {
    progress(...args);
    look();
  };
  let last = performance.now();
  const tick = (now) => {
    seen.longestGapMs = Math.max(seen.longestGapMs, now - last);
    last = now;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
});
const seenSoFar = (page) => page.evaluate(() => window.kambrelSeen);

const title = (page) => page.evaluate(() => document.getElementById('title').textContent);
const readTrace = (page) => page.evaluate(() => Module.FS.readFile('/trace.jsonl', { encoding: 'utf8' }));
const keyEvents = (text) => (text.match(/"event":"key"/g) || []).length;

try {
  const { server, url } = await Serve(site);
  const browser = await Launch();
  const open = async (query, viewport = { width: 1000, height: 700 }) => {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    page.on('pageerror', (e) => check(false, 'page error: ' + e.message));
    await page.goto(url + 'index.html?' + query, { waitUntil: 'load' });
    return page;
  };
  try {
    // ---- the player in a window ----
    const page = await open('program=glowdab&trace=1&hash=1');
    await page.waitForFunction(() => window.kambrelStats.ready, { timeout: 30000 });
    await sleep(300);
    check(await page.evaluate(() => window.kambrelStats.frames === 0 && !document.getElementById('start').hidden &&
      /Esc: next scene/.test(document.getElementById('start').textContent) &&
      /F1: keys/.test(document.getElementById('start').textContent)),
    'waits for a click; the start screen names Esc (next scene) and F1 (keys)');
    check(await page.evaluate(() => [...document.querySelectorAll('#programs li')].every((li) => /\w+ \S+ \S+/.test(li.textContent)) &&
      document.querySelectorAll('#programs li').length >= 12 && /^data:image\/svg/.test(document.querySelector('link[rel=icon]').href)),
    'the program list says a few words on each program; the page has its own icon');

    await page.click('#play');
    await page.waitForFunction(() => document.getElementById('title').textContent.includes('ShadeBobs1'), { timeout: 10000 });
    check(/ShadeBobs1/.test(await page.title()) && /glowdab/.test(await page.title()) &&
      new URL(page.url()).searchParams.get('scene') === 'ShadeBobs1',
    `the click starts it; title line, page title ("${await page.title()}") and address name the scene`);
    // The scene empties the keyboard queue as it starts; a key a second in is its own.
    await page.waitForFunction(() => window.kambrelStats.frames > 100, { timeout: 10000 });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('title').textContent.includes('ShadeBobs2'), { timeout: 10000 });
    const trace = await readTrace(page);
    check(/"event":"key","code":27\}\n[^\n]*"event":"scene_end","scene":"ShadeBobs1"/.test(trace),
      'Esc reaches the program and ends the scene');
    check(await page.evaluate(() => {
      const current = [...document.querySelectorAll('#scenes button.current')];
      return current.length === 1 && current[0].dataset.scene === 'ShadeBobs2';
    }), 'the scene list marks the scene on screen');

    // The scene reads every key it is given (and traces it): none of these may come.
    await page.waitForFunction(() => window.kambrelStats.frames > 200, { timeout: 10000 });
    const before = keyEvents(await readTrace(page));
    for (const key of ['F9', 'F10', 'F2', 'F7', 'F2']) await page.keyboard.press(key);
    await sleep(400);
    check(keyEvents(await readTrace(page)) === before && (await title(page)).includes('ShadeBobs2'),
      'host keys (F9, F10, F2, F7) never reach the program');

    await page.keyboard.press('F1');
    const listShown = await page.evaluate(() => {
      const list = document.getElementById('keys');
      return !list.hidden && list.getBoundingClientRect().height > 50 && list.textContent.includes('Page Down') &&
        list.textContent.includes('F12') && !/window only/.test(list.textContent);
    });
    await page.keyboard.press('F1');
    check(listShown && await page.evaluate(() => document.getElementById('keys').hidden), 'F1 shows the key list and hides it');

    const gainAt = () => page.evaluate(() => window.kambrelStats.gain());
    const gains = [await gainAt()];
    await page.keyboard.press('F8');
    gains.push(await gainAt(), await page.evaluate(() => document.getElementById('notice').textContent));
    await page.keyboard.press('F8');
    gains.push(await gainAt());
    await page.keyboard.press('F9');
    gains.push(await gainAt());
    await page.keyboard.press('F10');
    gains.push(await gainAt());
    check(gains[0] === 1 && gains[1] === 0 && gains[2] === 'Sound off' && gains[3] === 1 && Math.abs(gains[4] - 0.81) < 1e-6 &&
      gains[5] === 1, `F8 mutes (notice "${gains[2]}") and unmutes, F9/F10 step the volume (gains ${gains.slice(3).join(', ')})`);

    const frameNumber = () => page.evaluate(() => window.kambrelStats.lastNumber);
    await page.keyboard.press('Pause');
    await sleep(100);
    const pausedAt = await frameNumber();
    await sleep(500);
    const stillAt = await frameNumber();
    const audioPaused = await page.evaluate(() => window.kambrelStats.audioState());
    const pausedNotice = await page.evaluate(() => document.getElementById('notice').textContent);
    const steps = [];
    for (let i = 0; i < 3; ++i) {
      await page.keyboard.press('F6');
      await sleep(150);
      steps.push(await frameNumber());
    }
    const traceBeforeShot = await readTrace(page);
    // F12: the frame on screen, raw (its hash the module's for that frame) and 4:3.
    const cdp = await page.createCDPSession();
    const downloads = mkdtempSync(join(scratch, 'shots-'));
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.keyboard.press('F12');
    const shotNames = ['glowdab-ShadeBobs2-0001.png', 'glowdab-ShadeBobs2-0001-4x3.png'];
    const t0 = Date.now();
    while (!shotNames.every((n) => existsSync(join(downloads, n))) && Date.now() - t0 < 10000) await sleep(100);
    await sleep(300);
    const lastHash = await page.evaluate(() => window.kambrelStats.hashes.at(-1));
    let shot = 'missing';
    if (shotNames.every((n) => existsSync(join(downloads, n)))) {
      const raw = readFileSync(join(downloads, shotNames[0])), wide = readFileSync(join(downloads, shotNames[1]));
      shot = `${FrameHash(raw) === lastHash ? 'raw = frame on screen' : 'raw differs'}, 4:3 ${wide.readUInt32BE(16)}x${wide.readUInt32BE(20)}`;
    }
    check(shot === 'raw = frame on screen, 4:3 1600x1200' && keyEvents(await readTrace(page)) === keyEvents(traceBeforeShot),
      `F12 saves ${shotNames.join(' and ')} (${shot})`);
    await page.keyboard.press('Pause');
    await sleep(500);
    const resumedAt = await frameNumber();
    // 0.5 s on at 70 frames/s is 35: more would be virtual time catching up on the pause.
    check(pausedAt === stillAt && audioPaused === 'suspended' && resumedAt > steps[2] && resumedAt - steps[2] <= 50 &&
      /^Paused\./.test(pausedNotice),
    `Pause holds the frames (${pausedAt} -> ${stillAt} in 0.5 s, sound ${audioPaused}, "${pausedNotice}") and resumes without catching up (${resumedAt - steps[2]} frames in 0.5 s)`);
    check(steps[0] === stillAt + 1 && steps[1] === stillAt + 2 && steps[2] === stillAt + 3,
      `F6 while paused: one frame a press (${stillAt} -> ${steps.join(', ')})`);

    // Two presses at once: two scenes on, the one between passed unseen.
    const sceneNow = await page.evaluate(() => window.kambrelStats.scene);
    const [next, afterNext] = await page.evaluate((s) => {
      const names = [...document.querySelectorAll('#scenes button')].map((b) => b.dataset.scene);
      return names.slice(names.indexOf(s) + 1, names.indexOf(s) + 3);
    }, sceneNow);
    await page.waitForFunction(() => window.kambrelStats.lastNumber > 0, {});
    await sleep(1200);  // the scene has emptied its keyboard
    const traceBefore = await readTrace(page);
    await watchPage(page);
    await page.evaluate(() => {
      for (let i = 0; i < 2; ++i) document.dispatchEvent(new KeyboardEvent('keydown', { key: 'PageDown', bubbles: true }));
    });
    await page.waitForFunction((s) => window.kambrelStats.scene === s && !window.kambrelStats.unseen, { timeout: 15000 }, afterNext);
    await sleep(1000);
    const skipTrace = (await readTrace(page)).slice(traceBefore.length);
    const begun = [...skipTrace.matchAll(/"event":"scene_begin","scene":"([^"]+)"/g)].map((m) => m[1]);
    const twice = await seenSoFar(page);
    // Each scene passed (the one on screen, the one between) gets one Esc at its first look.
    const skipKeys = (skipTrace.match(/"event":"skip_key"/g) || []).length;
    check(begun.join() === [next, afterNext].join() && skipKeys === 2 &&
      (await page.evaluate(() => window.kambrelStats.scene)) === afterNext &&
      twice.notices.some((n) => n.startsWith('Next scene (2 to go) \u2026')) && twice.dimmed,
    `Page Down twice moves two scenes (${sceneNow} -> ${begun.join(' -> ')}, ${skipKeys} skip keys), "${twice.notices.find((n) => n.startsWith('Next scene ('))}" meanwhile`);

    const atFast = await frameNumber();
    // Held a quarter of a second: real time would be some 18 frames.
    await page.keyboard.down('F7');
    await sleep(250);
    await page.keyboard.up('F7');
    const fastFrames = await frameNumber() - atFast;
    check(fastFrames > 60, `F7 held fast-forwards (${fastFrames} frames in 0.25 s)`);

    const box = await page.evaluate(() => {
      const c = document.querySelector('canvas.screen:not([hidden])').getBoundingClientRect();
      const b = document.getElementById('border').getBoundingClientRect();
      return { w: c.width, h: c.height, inside: c.left > b.left && c.right < b.right && c.top > b.top && c.bottom < b.bottom };
    });
    check(Math.abs(box.w * 3 - box.h * 4) < 0.01 && box.w > 500 && box.inside, `picture ${box.w}x${box.h} (4:3) inside its border`);

    // Page Up: the scene on screen from its start, on a fresh machine.
    const runsBefore = await page.evaluate(() => window.kambrelStats.runs);
    const againScene = await page.evaluate(() => window.kambrelStats.scene);
    await page.keyboard.press('PageUp');
    await page.waitForFunction((n, s) => window.kambrelStats.runs > n && !window.kambrelStats.unseen &&
      window.kambrelStats.scene === s, { timeout: 20000 }, runsBefore, againScene);
    check(true, `Page Up starts ${againScene} again`);

    // The x-ray view: the panel beside the picture, drawn by the module.
    await page.keyboard.press('F2');
    await page.waitForFunction(() => window.kambrelStats.panelRows >= 720, { timeout: 10000 });
    await sleep(200);
    const xray = await page.evaluate(() => {
      const panel = document.getElementById('panel');
      const p = panel.getBoundingClientRect(), b = document.getElementById('border').getBoundingClientRect();
      // The title bar's colour (0xFF24364C) and some of the palette grid's colours.
      const data = panel.getContext('2d').getImageData(0, 0, 320, 720).data;
      const colours = new Set();
      for (let i = 0; i < data.length; i += 4 * 97) colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return { shown: !panel.hidden, beside: p.left >= b.right - 0.5 && p.width > 100, title: data[0] === 0x24 && data[1] === 0x36 && data[2] === 0x4C,
        colours: colours.size };
    });
    check(xray.shown && xray.beside && xray.title && xray.colours > 10,
      `F2: the x-ray panel beside the picture, drawn (${xray.colours} colours sampled)`);
    await page.keyboard.press('F2');
    await page.close();

    // ---- a jump from the scene list: the frames are native --scene's ----
    const jump = await open('program=glowdab&seed=1&autoplay=3&hash=1');
    await jump.waitForFunction(() => window.kambrelStats.ready, { timeout: 30000 });
    await jump.click('#play');
    await jump.waitForFunction(() => window.kambrelStats.frames > 40, { timeout: 10000 });
    await jump.click('#scenes button[data-scene="ShadeBobs4"]');
    await jump.waitForFunction(() => window.kambrelStats.scene === 'ShadeBobs4' && !window.kambrelStats.unseen &&
      window.kambrelStats.hashes.length - window.kambrelStats.runStarts.at(-1) > 60, { timeout: 30000 });
    const jumped = await jump.evaluate(() => ({
      hashes: window.kambrelStats.hashes.slice(window.kambrelStats.runStarts.at(-1)),
      scene: new URL(location.href).searchParams.get('scene'),
      marked: document.querySelector('#scenes button.current')?.dataset.scene,
    }));
    let same = 'not compared (no native show folder given)';
    if (showDir) {
      const native = await NativeHashes('glowdab', ['--seed', '1', '--autoplay', '3', '--scene', 'ShadeBobs4'], 60);
      same = native.length === 60 && native.every((h, i) => h === jumped.hashes[i]) ? 'the native run\'s first 60 frames'
        : `differs from native at frame ${native.findIndex((h, i) => h !== jumped.hashes[i])}`;
    }
    check(jumped.scene === 'ShadeBobs4' && jumped.marked === 'ShadeBobs4' && !same.startsWith('differs'),
      `a click in the scene list lands on ShadeBobs4 (address, list; frames: ${same})`);
    await jump.close();

    // ---- ?scene= as native --scene ----
    const scene = await open('scene=DragonScroll&seed=1&autoplay=5&hash=1&unpaced=1&autostart=1');
    await scene.waitForFunction(() => window.kambrelStats.hashes.length > 60, { timeout: 60000, polling: 100 });
    const landed = await scene.evaluate(() => ({ scene: window.kambrelStats.scene, first: window.kambrelStats.hashes.slice(0, 60),
      marked: document.querySelector('#scenes button.current')?.dataset.scene }));
    let sameScene = 'not compared (no native show folder given)';
    if (showDir) {
      const native = await NativeHashes('kambrel', ['--seed', '1', '--autoplay', '5', '--scene', 'DragonScroll'], 60);
      sameScene = native.length === 60 && native.every((h, i) => h === landed.first[i]) ? 'the native run\'s first 60 frames'
        : `differs from native at frame ${native.findIndex((h, i) => h !== landed.first[i])}`;
    }
    check(landed.scene === 'DragonScroll' && landed.marked === 'DragonScroll' && !sameScene.startsWith('differs'),
      `?scene=DragonScroll lands on DragonScroll (frames: ${sameScene})`);
    await scene.close();

    // ---- a bad query value: named, with what is allowed and a way on; never "The end" ----
    const kBad = [
      ['seed=abc', 'seed', /whole number/],
      ['speed=warp', 'speed', /486, pentium or max/],
      ['autoplay=0', 'autoplay', /0\.1 to 1000000/],
      ['memory=10', 'memory', /64 to 640/],
      ['keys=garbage', 'keys', /SECONDS:KEY/],
      ['program=nope', 'program', /glowdab/],
      ['scene=Nope', 'scene', /DragonScroll/],
    ];
    for (const [query, name, allowed] of kBad) {
      const bad = await open(query);
      await bad.waitForFunction(() => !document.getElementById('error').hidden, { timeout: 30000 }).catch(() => {});
      await sleep(300);
      const seen = await bad.evaluate(() => ({
        text: document.getElementById('error').hidden ? '' : document.getElementById('error').innerText,
        links: [...document.querySelectorAll('#error a')].map((a) => a.href), all: document.body.innerText,
      }));
      const [, value] = query.split('=');
      const way = seen.links.length && !new URL(seen.links[0]).searchParams.has(name);
      check(seen.text.includes(`${name}=${value}`) && allowed.test(seen.text) && way && !/The end/.test(seen.all),
        `?${query}: "${seen.text.split('\n').slice(0, 2).join(' / ')}" with a link without it`);
      await bad.close();
    }
    // The link starts the show without it.
    const fixed = await open('program=glowdab&seed=abc');
    await fixed.waitForFunction(() => !document.getElementById('error').hidden, { timeout: 30000 });
    await Promise.all([fixed.waitForNavigation(), fixed.click('#error a')]);
    await fixed.waitForFunction(() => window.kambrelStats.frames > 10, { timeout: 20000 }).catch(() => {});
    check(await fixed.evaluate(() => window.kambrelStats.frames > 10 && !new URLSearchParams(location.search).has('seed')),
      'the error\'s link starts the show without the bad value');
    await fixed.close();

    // ---- a phone: touch controls beside the picture, a tap goes to the next scene ----
    const phone = await open('program=glowdab', { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
    await phone.waitForFunction(() => window.kambrelStats.ready, { timeout: 30000 });
    const tapOn = async (selector) => {
      const r = await phone.evaluate((s) => {
        const b = document.querySelector(s).getBoundingClientRect();
        return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
      }, selector);
      await phone.touchscreen.tap(r.x, r.y);
    };
    check(/buttons/.test(await phone.evaluate(() => document.getElementById('start').textContent)),
      'on a touch screen the start screen names the buttons');
    await tapOn('#play');
    await phone.waitForFunction(() => window.kambrelStats.scene === 'ShadeBobs1' && window.kambrelStats.frames > 100, { timeout: 15000 });
    const layout = await phone.evaluate(() => {
      const b = document.getElementById('border').getBoundingClientRect();
      const controls = [...document.querySelectorAll('#controls button')].map((c) => c.getBoundingClientRect());
      return {
        width: b.width, covered: controls.some((c) => c.bottom > b.top && c.top < b.bottom && c.right > b.left && c.left < b.right),
        oneRow: controls.every((c) => Math.abs(c.top - controls[0].top) < 1), overflow: document.documentElement.scrollWidth > 390,
      };
    });
    check(layout.width >= 380 && !layout.covered && layout.oneRow && !layout.overflow,
      `390x844: picture ${layout.width.toFixed(0)} px wide, controls in one row not over it, nothing wider than the screen`);
    await tapOn('#controls button[data-action="nextScene"]');
    await phone.waitForFunction(() => window.kambrelStats.scene === 'ShadeBobs2', { timeout: 10000 }).catch(() => {});
    check(await phone.evaluate(() => window.kambrelStats.scene === 'ShadeBobs2'), 'a tap on next scene goes on to ShadeBobs2');

    // Where the picture, the controls and the scene list are; what of the picture anything covers.
    const placed = () => phone.evaluate(() => {
      const rect = (e) => e.getBoundingClientRect();
      const b = rect(document.getElementById('border'));
      const over = (r) => r.width > 0 && r.bottom > b.top + 0.5 && r.top < b.bottom - 0.5 && r.right > b.left + 0.5 && r.left < b.right - 0.5;
      const controls = [...document.querySelectorAll('#controls button')].map(rect);
      const side = document.getElementById('side');
      return {
        w: b.width, h: b.height, covered: controls.some(over) || (getComputedStyle(side).display !== 'none' && over(rect(side))),
        controlsOnScreen: controls.every((c) => c.top >= 0 && c.bottom <= innerHeight + 0.5 && c.right <= innerWidth + 0.5),
      };
    });
    // Upright with the x-ray panel under the picture: the picture still as wide as the screen, the controls on it.
    await tapOn('#controls button[data-action="xray"]');
    await sleep(300);
    const uprightXray = await placed();
    await tapOn('#controls button[data-action="xray"]');
    check(uprightXray.w >= 380 && !uprightXray.covered && uprightXray.controlsOnScreen,
      `390x844 with the x-ray: picture ${uprightXray.w.toFixed(0)} px wide, the controls on the screen, not over it`);
    // On its side: the picture as high as the screen, the controls beside it, and the scene list beside it too.
    await phone.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3, isLandscape: true });
    await sleep(300);
    const sideways = await placed();
    await tapOn('#controls button[data-action="scenes"]');
    await sleep(300);
    const withList = await placed();
    check(sideways.h >= 380 && !sideways.covered && sideways.controlsOnScreen && withList.h > 250 && !withList.covered &&
      withList.controlsOnScreen,
    `844x390: picture ${sideways.w.toFixed(0)}x${sideways.h.toFixed(0)}, with the scene list ${withList.w.toFixed(0)}x${withList.h.toFixed(0)}; ` +
      'controls on the screen, nothing over the picture');
    await phone.close();

    // ---- Page Down in the boot screen: LogoSpin at once, the page painting all the while ----
    const boot = await open('program=kambrel');
    await boot.waitForFunction(() => window.kambrelStats.ready, { timeout: 30000 });
    await boot.click('#play');
    await boot.waitForFunction(() => window.kambrelStats.scene === 'BootScreen' && window.kambrelStats.frames > 70, { timeout: 15000 });
    await watchPage(boot);
    const pressedAt = Date.now();
    await boot.keyboard.press('PageDown');
    await boot.waitForFunction(() => window.kambrelStats.scene === 'LogoSpin' && !window.kambrelStats.unseen,
      { timeout: 30000 }).catch(() => {});
    const tookMs = Date.now() - pressedAt;
    const bootSeen = await seenSoFar(boot);
    const onLogo = await boot.evaluate(() => ({ scene: window.kambrelStats.scene, unseen: window.kambrelStats.unseen,
      address: new URL(location.href).searchParams.get('scene'), dimmed: document.body.classList.contains('unseen') }));
    const bootLine = bootSeen.notices.find((n) => n.startsWith('Next scene \u2026'));
    // The boot screen alone runs 36 s; a page that froze for the unseen run would miss many paints.
    check(onLogo.scene === 'LogoSpin' && !onLogo.unseen && !onLogo.dimmed && onLogo.address === 'LogoSpin' && tookMs < 10000 &&
      bootLine && bootSeen.dimmed && bootSeen.longestGapMs < 500,
    `Page Down in the boot screen: LogoSpin ${tookMs} ms later ("${bootLine}" meanwhile, longest paint gap ${bootSeen.longestGapMs.toFixed(0)} ms)`);
    await boot.close();

    // ---- Page Down in the last scene: the show runs unseen to its end, a normal one ----
    const last = await open('program=glowdab&scene=ShadeBobs8');
    await last.waitForFunction(() => window.kambrelStats.ready, { timeout: 30000 });
    await last.click('#play');
    await last.waitForFunction(() => window.kambrelStats.scene === 'ShadeBobs8' && !window.kambrelStats.unseen &&
      window.kambrelStats.frames > 35, { timeout: 30000 });
    await last.keyboard.press('PageDown');
    await last.waitForFunction(() => window.kambrelStats.ended, { timeout: 30000 }).catch(() => {});
    const end = await last.evaluate(() => ({ ended: window.kambrelStats.ended, code: window.kambrelStats.exitCode,
      error: window.kambrelStats.error, start: document.getElementById('start').hidden ? '' : document.getElementById('start').innerText }));
    check(end.ended && end.code === 0 && !end.error && /The end/.test(end.start),
      `Page Down in the last scene ends the show (exit ${end.code}, "${end.start.split('\n')[0]}")`);
    await last.close();

    // ---- a scene that waits for a key gets the window's hint after 20 virtual s ----
    const wait = await open('program=grafa2&unpaced=1&autostart=1');
    await wait.waitForFunction(() => document.getElementById('notice').textContent === 'Esc: next scene   F1: keys',
      { timeout: 30000, polling: 50 }).catch(() => {});
    check(await wait.evaluate(() => document.getElementById('notice').textContent === 'Esc: next scene   F1: keys' &&
      window.kambrelStats.scene === 'Grafa2'), 'a scene waiting 20 s for a key gets the hint "Esc: next scene   F1: keys"');
    await wait.close();
  } finally {
    await browser.close();
    server.close();
  }
} catch (err) {
  console.log('ERROR ' + (err && err.stack || err));
  process.exitCode = 2;
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
if (failed) process.exitCode = 1;
else if (!process.exitCode) console.log('PAGE OK');
