// A static server for the built page, on 127.0.0.1 only. scripts/web runs it
// (node serve.mjs SITE_DIR [PORT]); the browser tests import Serve.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
};

// Serves `root` at `port` (0: any free one); resolves to { server, url }.
export function Serve(root, port = 0) {
  const server = createServer(async (req, res) => {
    let path;
    try {
      // An absolute path normalised cannot climb above the root.
      path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
    } catch {
      res.writeHead(400);
      res.end();
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    try {
      const body = await readFile(join(root, path));
      res.writeHead(200, { 'Content-Type': kTypes[extname(path)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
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
  const { url } = await Serve(resolve(root), Number(portArg)).catch((err) => {
    console.error(`cannot serve on 127.0.0.1:${portArg}: ${err.message}`);
    process.exit(1);
  });
  console.log(`The show is at ${url} (Ctrl-C stops the server)`);
}
