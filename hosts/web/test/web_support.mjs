// What the browser test and the measurements share: a static server for the
// built page, Debian's Chromium through puppeteer-core, the native frames
// (indexed PNGs) as a canvas holds them, and the hash both sides use.
import { join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { createRequire } from 'node:module';

export { Serve } from '../serve.mjs';

export const kChromium = process.env.CHROMIUM || '/usr/bin/chromium';

// puppeteer-core from the folder scripts/web installs it in (NODE_MODULES_DIR).
export async function Launch() {
  const require = createRequire(join(resolve(process.env.NODE_MODULES_DIR || '.'), 'node_modules', 'x.js'));
  const puppeteer = require('puppeteer-core');
  return puppeteer.launch({
    executablePath: kChromium,
    headless: true,
    args: [...(process.env.KAMBREL_DUMPIO === '1' ? ['--enable-logging=stderr', '--v=0'] : []), '--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
    protocolTimeout: 0,
    timeout: 120000,  // a start beside other runs on a busy machine
    dumpio: process.env.KAMBREL_DUMPIO === '1',
  });
}

// Two 32-bit lanes over 32-bit words (canvas pixels) or 16-bit samples,
// the same here and in the page (it goes there as source text).
export function HashWords(words, width, height) {
  let h1 = Math.imul(0x811C9DC5 ^ width, 0x01000193), h2 = Math.imul(0x9E3779B9 ^ height, 0x5BD1E995);
  for (let i = 0; i < words.length; ++i) {
    const v = words[i];
    h1 = Math.imul(h1 ^ v, 0x01000193);
    h2 = Math.imul(h2 ^ v, 0x5BD1E995);
    h2 ^= h2 >>> 15;
  }
  return (h1 >>> 0).toString(16).padStart(8, '0') + (h2 >>> 0).toString(16).padStart(8, '0');
}

// An 8-bit PNG as --frames writes it: indexed (the frames, one index a
// pixel, the palette already 0..255) or r, g, b (the x-ray views).
export function DecodePng(bytes) {
  let pos = 8, width = 0, height = 0, channels = 0, palette = null;
  const idat = [];
  while (pos < bytes.length) {
    const len = bytes.readUInt32BE(pos);
    const type = bytes.toString('latin1', pos + 4, pos + 8);
    const body = bytes.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = body[9] === 3 ? 1 : body[9] === 2 ? 3 : 0;
      if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error('not an 8-bit indexed or RGB PNG');
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const rowBytes = width * channels;
  const pixels = new Uint8Array(rowBytes * height);
  let previous = new Uint8Array(rowBytes);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (rowBytes + 1)];
    const row = raw.subarray(y * (rowBytes + 1) + 1, (y + 1) * (rowBytes + 1));
    const out = pixels.subarray(y * rowBytes, (y + 1) * rowBytes);
    for (let x = 0; x < rowBytes; ++x) {
      const a = x >= channels ? out[x - channels] : 0, b = previous[x], c = x >= channels ? previous[x - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[x] = (row[x] + p) & 0xFF;
    }
    previous = out;
  }
  return { width, height, channels, pixels, palette };
}

export function DecodeIndexedPng(bytes) {
  const png = DecodePng(bytes);
  if (png.channels !== 1) throw new Error('not an 8-bit indexed PNG');
  return png;
}

// The hash of the native frame as an opaque canvas holds it: each pixel the
// PNG palette's colour (the DAC's 0..63 scaled as (c*255+31)/63, the page's
// rule too), as little-endian RGBA words.
export function PngPictureHash(bytes) {
  const { width, height, pixels, palette } = DecodeIndexedPng(bytes);
  const rgba = new Uint32Array(256);
  for (let i = 0; i < 256; ++i) {
    const [r, g, b] = 3 * i + 2 < palette.length ? palette.subarray(3 * i, 3 * i + 3) : [0, 0, 0];
    rgba[i] = (0xFF000000 | b << 16 | g << 8 | r) >>> 0;
  }
  const words = new Uint32Array(pixels.length);
  for (let i = 0; i < pixels.length; ++i) words[i] = rgba[pixels[i]];
  return HashWords(words, width, height);
}
