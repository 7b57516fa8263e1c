// The web build against the native one, in Debian's Chromium, as a person
// sees and hears it: one seeded autoplay run of PROGRAM in the page
// (unpaced) and the same run native. Compared:
//   picture  the page's canvas after it paints each frame (read back from the
//            test's side: every picture the module hands over is painted at
//            once) against the native frame (--frames) in the same colours
//   sound    every sample the page is given against what the native mixer
//            gives its recorder (read through a stand-in for ffmpeg), and the
//            buffers the page hands to Web Audio against the same stretch
//   and the trace, the console output and the exit code.
//
//   node browser_test.mjs SITE_DIR NATIVE_SHOW_DIR PROGRAM [SEED AUTOPLAY_S]
//
// Exit 0 when all agree, 1 on a difference, 2 when the run could not be made.
import { spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { HashWords, Launch, PngPictureHash, Serve } from './web_support.mjs';

const [siteArg, showArg, program, seed = '1', autoplay = '5'] = process.argv.slice(2);
const site = siteArg && resolve(siteArg), showDir = showArg && resolve(showArg);
if (!siteArg || !showArg || !program) {
  console.error('usage: node browser_test.mjs SITE_DIR NATIVE_SHOW_DIR PROGRAM [SEED AUTOPLAY_S]');
  process.exit(2);
}
const kRate = 48000;
const kFrameRate = 25175000 / 359200;  // frames a virtual second
const kCanvas = 'canvas.screen:not([hidden])';  // the page's picture: the canvas of its size shown

// The show's directory differs between the builds; the module's name may not.
function NormalisedTrace(text) {
  return text.replace(/"module":"[^"]*\/([^"/]*)"/g, '"module":"$1"').trim();
}

// Runs in the page before its scripts. Every picture the module hands over
// is painted at once (the page's animation-frame callbacks are run there and
// then) and the canvas read back; each frame's entry is the canvas as it
// stands when the next frame comes. The module's sound is hashed a frame at a
// time; a sample of the buffers started in Web Audio is kept, with where in
// the sound they were made.
function PageHooks(hashSource, canvasSelector) {
  const HashWords = (0, eval)('(' + hashSource + ')');
  const seen = window.kambrelSeen = { frames: [], sound: [], pairs: 0, played: [], buffers: 0, stray: 0, error: '' };

  const realRaf = window.requestAnimationFrame.bind(window), realCancel = window.cancelAnimationFrame.bind(window);
  const waiting = new Map();  // callbacks asked for and not yet run
  window.requestAnimationFrame = (callback) => {
    const id = realRaf((t) => { if (waiting.delete(id)) callback(t); });
    waiting.set(id, callback);
    return id;
  };
  window.cancelAnimationFrame = (id) => {
    waiting.delete(id);
    realCancel(id);
  };
  const paintNow = () => {
    const due = [...waiting.values()];
    waiting.clear();
    const t = performance.now();
    for (const callback of due) callback(t);
  };

  let shown = null, open = false;
  const lookAtScreen = () => {
    const canvas = document.querySelector(canvasSelector);
    const context = canvas && canvas.getContext('2d');
    if (!context) {
      seen.error ||= `no 2D canvas ${canvasSelector} to read`;
      return;
    }
    const { width, height } = canvas;
    shown = HashWords(new Uint32Array(context.getImageData(0, 0, width, height).data.buffer), width, height);
  };
  const closeFrame = () => {
    if (open) seen.frames.push(shown);
    open = false;
  };

  let making = null;  // the stretch of sound being handed over: its first pair and length
  const kKeepFirst = 100, kKeepEvery = 25;
  const realStart = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...args) {
    const b = this.buffer;
    if (b && !making) ++seen.stray;
    if (b && making && (seen.buffers < kKeepFirst || seen.buffers % kKeepEvery === 0)) {
      const left = b.getChannelData(0), right = b.numberOfChannels > 1 ? b.getChannelData(1) : left;
      const both = new Float32Array(2 * b.length);
      for (let i = 0; i < b.length; ++i) {
        both[2 * i] = left[i];
        both[2 * i + 1] = right[i];
      }
      const bytes = new Uint8Array(both.buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      seen.played.push({ from: making.from, pairs: making.pairs, rate: b.sampleRate, channels: b.numberOfChannels, data: btoa(text) });
    }
    if (b && making) ++seen.buffers;
    return realStart.apply(this, args);
  };

  const wrapped = new WeakSet();
  const wrap = (m) => {
    if (!m || typeof m !== 'object' || wrapped.has(m)) return m;
    wrapped.add(m);
    const { kambrelPacket: packet, kambrelPicture: picture, kambrelEnded: ended } = m;
    if (!packet || !picture || !ended) {
      seen.error ||= 'the page gives the module no kambrelPacket, kambrelPicture or kambrelEnded';
      return m;
    }
    m.kambrelPacket = function (stereo, number, ...rest) {
      closeFrame();
      open = number >= 0;
      const pairs = stereo.length / 2;
      seen.sound.push(pairs, HashWords(stereo, pairs, 0));
      making = { from: seen.pairs, pairs };
      seen.pairs += pairs;
      try {
        return packet.call(this, stereo, number, ...rest);
      } finally {
        making = null;
      }
    };
    m.kambrelPicture = function (...args) {
      const result = picture.apply(this, args);
      paintNow();
      lookAtScreen();
      return result;
    };
    m.kambrelEnded = function (...args) {
      closeFrame();
      making = { from: seen.pairs, pairs: 0 };
      try {
        return ended.apply(this, args);
      } finally {
        making = null;
      }
    };
    return m;
  };
  let module;
  Object.defineProperty(window, 'Module', { configurable: true, get: () => module, set: (m) => { module = wrap(m); } });
}

function Run(path, args, cwd, env) {
  return new Promise((done, failed) => {
    const child = spawn(path, args, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '', stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', failed);
    child.on('close', (status, signal) => done({ status, signal, stdout, stderr }));
  });
}

const scratch = mkdtempSync(join(tmpdir(), 'kambrel-web-test-'));
let failed = false;
const fail = (what) => {
  console.log('FAIL ' + what);
  failed = true;
};
const where = (frame) => `frame ${frame} (${(frame / kFrameRate).toFixed(2)} virtual s)`;

try {
  // Native, two runs side by side: every frame as PNG with the trace; and
  // the recorder, whose sound goes to a stand-in encoder that keeps it as
  // it comes (16-bit stereo at 48 kHz from pipe 4) and drops the picture
  // (pipe 3). The recorder's later call, for the chapters, is let be.
  const t0 = Date.now();
  mkdirSync(join(scratch, 'bin'));
  const soundFile = join(scratch, 'native.s16');
  writeFileSync(join(scratch, 'bin', 'ffmpeg'), '#!/bin/sh\ncase "$*" in *pipe:4*) ;; *) exit 0 ;; esac\n' +
    `cat <&3 >/dev/null &\ncat <&4 >'${soundFile}'\nwait\n`);
  chmodSync(join(scratch, 'bin', 'ffmpeg'), 0o755);
  const common = ['--seed', seed, '--autoplay', autoplay];
  const [native, recorded] = await Promise.all([
    Run(join(showDir, program), ['--headless', ...common, '--frames', join(scratch, 'f'), '--trace', join(scratch, 'native.trace')],
      scratch, process.env),
    Run(join(showDir, program), [...common, '--record', join(scratch, 'sound.mp4'), '--record-size', '320x240'],
      scratch, { ...process.env, PATH: join(scratch, 'bin') + ':' + process.env.PATH }),
  ]);
  if (native.status === null) throw new Error('the native run did not end: ' + native.signal);
  if (recorded.status !== native.status) {
    throw new Error(`the native run for the sound ended with ${recorded.status}, not ${native.status}: ${recorded.stderr.trim()}`);
  }
  const files = readdirSync(join(scratch, 'f')).sort();
  const nativeSound = new Int16Array(new Uint8Array(readFileSync(soundFile)).buffer);
  console.log(`native: ${files.length} frames, ${nativeSound.length / 2} sample pairs, exit ${native.status}, ` +
    `${((Date.now() - t0) / 1000).toFixed(1)} s`);

  // Web: the same run in the page.
  const { server, url } = await Serve(site);
  const browser = await Launch();
  let result;
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => console.log('page error: ' + e.message));
    await page.evaluateOnNewDocument(PageHooks, HashWords.toString(), kCanvas);
    const t1 = Date.now();
    const query = new URLSearchParams({ program, seed, autoplay, unpaced: '1', trace: '1', autostart: '1' });
    // No limit: beside the other runs on a busy machine the page may be slow to load.
    await page.goto(url + 'index.html?' + query, { waitUntil: 'load', timeout: 0 });
    await page.waitForFunction(() => window.kambrelStats && window.kambrelStats.ended, { timeout: 0, polling: 1000 });
    result = await page.evaluate(() => ({
      seen: window.kambrelSeen, exitCode: window.kambrelStats.exitCode, output: window.kambrelStats.output,
      trace: Module.FS.readFile('/trace.jsonl', { encoding: 'utf8' }),
    }));
    console.log(`web: ${result.seen.frames.length} frames, exit ${result.exitCode}, ${((Date.now() - t1) / 1000).toFixed(1)} s`);
  } finally {
    await browser.close();
    server.close();
  }
  const seen = result.seen;
  if (seen.error) throw new Error(seen.error);

  if (result.exitCode !== native.status) fail(`exit code ${result.exitCode}, native ${native.status}`);

  // The picture.
  if (seen.frames.length !== files.length) fail(`${seen.frames.length} frames painted, native ${files.length}`);
  let differing = 0, lastBytes = null, lastHash = '';
  const n = Math.min(seen.frames.length, files.length);
  for (let i = 0; i < n; ++i) {
    // A still picture writes the same file frame after frame: the same bytes, the same hash.
    const bytes = readFileSync(join(scratch, 'f', files[i]));
    const expected = lastBytes && bytes.equals(lastBytes) ? lastHash : PngPictureHash(bytes);
    lastBytes = bytes;
    lastHash = expected;
    if (expected !== seen.frames[i] && differing++ === 0) {
      fail(`the canvas at ${where(i)}, ${files[i]}, differs: ${seen.frames[i] ?? 'nothing painted'}, native ${expected}`);
    }
  }
  if (differing) fail(`${differing} of ${n} painted frames differ`);
  else console.log(`picture: all ${n} frames painted as native`);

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

  // The sound the module gives the page, packet by packet (a packet: one
  // frame's, then the last frame's tail), against the native stream.
  let at = 0, soundDiffers = false;
  for (let k = 0; k < seen.sound.length; k += 2) {
    const pairs = seen.sound[k];
    const stretch = nativeSound.subarray(2 * at, 2 * (at + pairs));
    if (stretch.length !== 2 * pairs || HashWords(stretch, pairs, 0) !== seen.sound[k + 1]) {
      fail(`sound differs from native from sample pair ${at} (${(at / kRate).toFixed(3)} s): the ${pairs} pairs ` +
        `up to the retrace of ${where(k / 2)}`);
      soundDiffers = true;
      break;
    }
    at += pairs;
  }
  if (!soundDiffers && at !== nativeSound.length / 2) fail(`sound: ${at} sample pairs, native ${nativeSound.length / 2}`);
  else if (!soundDiffers) console.log(`sound: all ${at} sample pairs (${(at / kRate).toFixed(2)} s) as native`);

  // What reaches Web Audio: each kept buffer is the native sound (as floats,
  // s/32768) ending inside the stretch that was being handed over.
  if (!seen.buffers) fail('sound: no buffer of the module\'s sound was started in Web Audio');
  let heard = 0;
  for (const [i, p] of seen.played.entries()) {
    const bytes = Buffer.from(p.data, 'base64');
    const got = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    const pairs = got.length / 2;
    const matchesEndingAt = (end) => {
      if (end < pairs || end > nativeSound.length / 2) return false;
      for (let j = 0, s = 2 * (end - pairs); j < got.length; ++j, ++s) {
        if (got[j] !== Math.fround(nativeSound[s] / 32768)) return false;
      }
      return true;
    };
    let found = false;
    for (let end = p.from + (p.pairs ? 1 : 0); end <= p.from + p.pairs && !found; ++end) found = matchesEndingAt(end);
    if (p.rate !== kRate || p.channels !== 2 || !found) {
      fail(`sound: Web Audio buffer ${i} (${pairs} pairs, ${p.channels} channels at ${p.rate} Hz, made from pair ${p.from}) ` +
        'is not the native sound there');
      break;
    }
    heard += pairs;
  }
  if (seen.buffers) {
    console.log(`sound: ${seen.buffers} buffers started in Web Audio; ${seen.played.length} looked at ` +
      `(${heard} pairs) hold the native sound`);
  }
} catch (err) {
  console.log('ERROR ' + (err && err.stack || err));
  process.exitCode = 2;
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
if (failed) process.exitCode = 1;
else if (!process.exitCode) console.log('WEB OK: ' + program);
