// The web build against the native one, in Debian's Chromium: one seeded
// autoplay run of PROGRAM in the page (unpaced, every frame hashed in the
// page) and the same run native with --frames and --trace. Every frame, the
// trace and the sound's sample count must agree.
//
//   node browser_test.mjs SITE_DIR NATIVE_SHOW_DIR PROGRAM [SEED AUTOPLAY_S]
//
// Exit 0 when all agree, 1 on a difference, 2 when the run could not be made.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { HashPng, Launch, Serve } from './web_support.mjs';

const [siteArg, showArg, program, seed = '1', autoplay = '5'] = process.argv.slice(2);
const site = siteArg && resolve(siteArg), showDir = showArg && resolve(showArg);
if (!siteArg || !showArg || !program) {
  console.error('usage: node browser_test.mjs SITE_DIR NATIVE_SHOW_DIR PROGRAM [SEED AUTOPLAY_S]');
  process.exit(2);
}
const kRate = 48000;
const kFrameRate = 25175000 / 359200;  // frames a virtual second

// The show's directory differs between the builds; the module's name may not.
function NormalisedTrace(text) {
  return text.replace(/"module":"[^"]*\/([^"/]*)"/g, '"module":"$1"').trim();
}

const scratch = mkdtempSync(join(tmpdir(), 'kambrel-web-test-'));
let failed = false;
const fail = (what) => {
  console.log('FAIL ' + what);
  failed = true;
};

try {
  // Native: every frame as PNG, and the trace.
  const t0 = Date.now();
  const native = spawnSync(join(showDir, program),
    ['--headless', '--seed', seed, '--autoplay', autoplay, '--frames', join(scratch, 'f'), '--trace', join(scratch, 'native.trace')],
    { cwd: scratch, encoding: 'utf8', maxBuffer: 1 << 26 });
  if (native.status === null) throw new Error('the native run did not end: ' + (native.error || native.signal));
  const files = readdirSync(join(scratch, 'f')).sort();
  console.log(`native: ${files.length} frames, exit ${native.status}, ${((Date.now() - t0) / 1000).toFixed(1)} s`);

  // Web: the same run in the page.
  const { server, url } = await Serve(site);
  const browser = await Launch();
  let result;
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.log('page error: ' + e.message));
    const t1 = Date.now();
    const query = new URLSearchParams({ program, seed, autoplay, unpaced: '1', hash: '1', trace: '1', autostart: '1' });
    await page.goto(url + 'index.html?' + query, { waitUntil: 'load' });
    await page.waitForFunction(() => window.kambrelStats && window.kambrelStats.ended, { timeout: 0, polling: 1000 });
    result = await page.evaluate(() => {
      const s = window.kambrelStats;
      return {
        hashes: s.hashes, frames: s.frames, samples: s.samples, exitCode: s.exitCode, output: s.output,
        trace: Module.FS.readFile('/trace.jsonl', { encoding: 'utf8' }),
      };
    });
    console.log(`web: ${result.frames} frames, exit ${result.exitCode}, ${((Date.now() - t1) / 1000).toFixed(1)} s`);
  } finally {
    await browser.close();
    server.close();
  }

  if (result.exitCode !== native.status) fail(`exit code ${result.exitCode}, native ${native.status}`);
  if (result.hashes.length !== files.length) fail(`${result.hashes.length} frames, native ${files.length}`);
  let differing = 0;
  const n = Math.min(result.hashes.length, files.length);
  for (let i = 0; i < n; ++i) {
    const expected = HashPng(readFileSync(join(scratch, 'f', files[i])));
    if (expected !== result.hashes[i]) {
      if (differing++ === 0) fail(`frame ${i} (${files[i]}) differs: ${result.hashes[i]}, native ${expected}`);
    }
  }
  if (differing) fail(`${differing} of ${n} frames differ`);
  else console.log(`frames: all ${n} identical`);

  const webTrace = NormalisedTrace(result.trace), nativeTrace = NormalisedTrace(readFileSync(join(scratch, 'native.trace'), 'utf8'));
  if (webTrace !== nativeTrace) {
    const a = webTrace.split('\n'), b = nativeTrace.split('\n');
    const i = a.findIndex((line, k) => line !== b[k]);
    fail(`trace differs at line ${i + 1}:\n  web:    ${a[i]}\n  native: ${b[i]}`);
  } else {
    console.log(`trace: ${webTrace.split('\n').length} lines identical`);
  }
  const nativeOut = native.stdout.trim().split('\n').filter(Boolean);
  const webOut = result.output.filter(Boolean);
  if (JSON.stringify(nativeOut) !== JSON.stringify(webOut)) fail(`console output differs:\n  web:    ${webOut.join(' | ')}\n  native: ${nativeOut.join(' | ')}`);

  // Sound: from the first frame's retrace to the one after the last, 684 or
  // 685 sample pairs a frame, 48000 a virtual second.
  const seconds = result.frames / kFrameRate;
  const perSecond = result.samples / seconds;
  if (Math.abs(perSecond - kRate) > 1) fail(`sound: ${perSecond.toFixed(2)} samples a second`);
  else console.log(`sound: ${result.samples} samples over ${seconds.toFixed(2)} virtual s = ${perSecond.toFixed(2)} a second`);
} catch (err) {
  console.log('ERROR ' + (err && err.stack || err));
  process.exitCode = 2;
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
if (failed) process.exitCode = 1;
else if (!process.exitCode) console.log('WEB OK: ' + program);
