// A static server for the built page, on 127.0.0.1 only. scripts/web runs it
// (node serve.mjs SITE_DIR [PORT]); the browser tests import Serve.
// GET and HEAD only; nothing outside the site folder, through links neither;
// files are streamed, so parallel requests cost buffers, not whole files.
import { statSync } from 'node:fs';
import { open, realpath } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, isAbsolute, join, normalize, relative, resolve, sep } from 'node:path';
import { pipeline } from 'node:stream/promises';
import { pathToFileURL } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
};

// The file at `path` under `top` (a real path), opened; null when there is
// none or it lies outside `top` once links are followed.
async function OpenInside(top, path) {
  let file;
  try {
    file = await realpath(join(top, path));
  } catch {
    return null;
  }
  const rel = relative(top, file);
  if (rel === '' || rel === '..' || rel.startsWith('..' + sep) || isAbsolute(rel)) return null;
  let handle;
  try {
    handle = await open(file, 'r');
    const info = await handle.stat();
    if (info.isFile()) return { handle, size: info.size };
  } catch {
    // unreadable: as missing
  }
  await handle?.close();
  return null;
}

function Empty(res, status, headers = {}) {
  res.writeHead(status, { 'Content-Length': 0, ...headers });
  res.end();
}

async function Answer(top, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    Empty(res, 405, { Allow: 'GET, HEAD' });
    return;
  }
  let path;
  try {
    // An absolute path normalised cannot climb above the root; links are checked when opened.
    path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
  } catch {
    Empty(res, 400);
    return;
  }
  if (path.endsWith('/')) path += 'index.html';
  const found = await OpenInside(top, path);
  if (!found) {
    Empty(res, 404);
    return;
  }
  const { handle, size } = found;
  res.writeHead(200, {
    'Content-Type': kTypes[extname(path)] || 'application/octet-stream', 'Content-Length': size,
    'Cache-Control': 'no-cache',
  });
  if (req.method === 'HEAD') {
    res.end();
    await handle.close();
    return;
  }
  try {
    await pipeline(handle.createReadStream(), res);
  } catch {
    // The client went away; the stream has closed the file.
  }
}

// Serves `root` at `port` (0: any free one); resolves to { server, url }.
export async function Serve(root, port = 0) {
  const top = await realpath(resolve(root));
  const server = createServer((req, res) => Answer(top, req, res).catch(() => res.destroy()));
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [root, portArg = '8080'] = process.argv.slice(2);
  if (!root || !/^\d+$/.test(portArg)) {
    console.error('usage: node serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  if (!statSync(root, { throwIfNoEntry: false })?.isDirectory()) {
    console.error(`serve.mjs: ${root} is not a folder`);
    process.exit(2);
  }
  const { url } = await Serve(resolve(root), Number(portArg)).catch((err) => {
    console.error(`cannot serve on 127.0.0.1:${portArg}: ${err.message}`);
    process.exit(1);
  });
  console.log(`The show is at ${url} (Ctrl-C stops the server)`);
}
