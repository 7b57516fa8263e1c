// The page's static server (hosts/web/serve.mjs): GET and HEAD only, nothing
// from outside the site folder, links included, and files served whole.
//   node --test tests/hosts/web/web_serve_test.mjs
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { Serve } from '../../../hosts/web/serve.mjs';

const scratch = mkdtempSync(join(tmpdir(), 'serve-test-'));
const site = join(scratch, 'site');
// Several stream chunks, so a file read in pieces must come out whole.
const big = randomBytes(1 << 20);
let server, port;

before(async () => {
  mkdirSync(join(site, 'sub'), { recursive: true });
  mkdirSync(join(scratch, 'site2'));
  writeFileSync(join(site, 'index.html'), '<p>page</p>');
  writeFileSync(join(site, 'sub', 'index.html'), '<p>sub</p>');
  writeFileSync(join(site, 'kambrel.data'), big);
  writeFileSync(join(scratch, 'secret'), 'not for the page');
  writeFileSync(join(scratch, 'site2', 'secret'), 'beside the page, not in it');
  symlinkSync(join(scratch, 'secret'), join(site, 'leak'));
  symlinkSync('../site2', join(site, 'leakdir'));  // a sibling whose name starts as the site's
  symlinkSync('/etc', join(site, 'etc'));
  symlinkSync('kambrel.data', join(site, 'alias.data'));  // a link that stays inside is followed
  ({ server } = await Serve(site));
  port = server.address().port;
});

after(() => {
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

function Fetch(method, path, body) {
  return new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port, method, path, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => done({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', fail);
    req.end(body);
  });
}

// Everything the server sends for `head`, as bytes: the client library would
// drop a body after HEAD unseen.
function Raw(head) {
  return new Promise((done, fail) => {
    const chunks = [];
    const socket = connect(port, '127.0.0.1', () => socket.write(head));
    socket.on('data', (c) => chunks.push(c));
    socket.on('end', () => done(Buffer.concat(chunks).toString('latin1')));
    socket.on('error', fail);
  });
}

test('other methods than GET and HEAD get 405 with Allow', async () => {
  for (const method of ['POST', 'PUT', 'DELETE', 'PATCH', 'OPTIONS']) {
    const r = await Fetch(method, '/index.html', method === 'DELETE' ? undefined : 'x=1');
    assert.equal(r.status, 405, method);
    assert.equal(r.headers.allow, 'GET, HEAD', method);
    assert.equal(r.body.length, 0, method);
  }
});

test('nothing outside the site folder is served, through links neither', async () => {
  for (const path of ['/leak', '/leakdir/secret', '/etc/passwd', '/../secret', '/%2e%2e/secret',
    '/..%2fsecret', '/sub/../../secret', '/nothing.html', '/sub']) {
    const r = await Fetch('GET', path);
    assert.equal(r.status, 404, path);
    assert.equal(r.body.length, 0, path);
  }
  const raw = await Raw('GET /../site2/secret HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  assert.match(raw, /^HTTP\/1\.1 404 /);
});

test('GET sends the file whole, folders their index.html', async () => {
  for (const path of ['/kambrel.data', '/alias.data']) {
    const r = await Fetch('GET', path);
    assert.equal(r.status, 200, path);
    assert.equal(r.headers['content-length'], String(big.length), path);
    assert.equal(r.headers['content-type'], 'application/octet-stream', path);
    assert.ok(r.body.equals(big), path);
  }
  for (const [path, text] of [['/', '<p>page</p>'], ['/sub/', '<p>sub</p>']]) {
    const r = await Fetch('GET', path);
    assert.equal(r.status, 200, path);
    assert.equal(r.headers['content-type'], 'text/html; charset=utf-8', path);
    assert.equal(r.body.toString(), text, path);
  }
});

test('HEAD sends the headers only', async () => {
  const raw = await Raw('HEAD /kambrel.data HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
  const end = raw.indexOf('\r\n\r\n');
  assert.ok(end > 0, raw);
  assert.match(raw, /^HTTP\/1\.1 200 /);
  assert.match(raw, new RegExp(`\r\ncontent-length: ${big.length}\r\n`, 'i'));
  assert.equal(raw.length, end + 4, 'bytes after the headers');
});

test('a client that leaves mid-file does not stop the server', async () => {
  await new Promise((done, fail) => {
    const req = request({ host: '127.0.0.1', port, path: '/kambrel.data', agent: false }, (res) => {
      res.once('data', () => {
        req.destroy();
        done();
      });
    });
    req.on('error', (e) => (e.code === 'ECONNRESET' ? done() : fail(e)));
    req.end();
  });
  const r = await Fetch('GET', '/kambrel.data');
  assert.equal(r.status, 200);
  assert.ok(r.body.equals(big));
});
