// tools/web's server (web/server/serve.js) on a small folder: what it serves and what it
// refuses, raw requests included; a burst of connections; --bind; a port in use. Run by
// web/tests/run once, before the browsers.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawn } = require('node:child_process');

const root = path.resolve(__dirname, '../..');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-serve-'));
const site = path.join(scratch, 'site');
const kSecret = 'SECRET outside the folder';
let server, port;

// Runs `command args`, and resolves once it has printed `lines` lines on standard output (with
// the process and those lines) or once it has exited (with its status and both outputs).
function start(command, args, lines = 1) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '', err = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.split('\n').length > lines) resolve({ child, out: out.split('\n').slice(0, lines) });
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (status) => resolve({ status, out, err }));
  });
}

before(async () => {
  fs.mkdirSync(path.join(site, 'sub'), { recursive: true });
  fs.mkdirSync(path.join(site, 'empty'));
  fs.mkdirSync(path.join(scratch, 'outside'));
  fs.writeFileSync(path.join(scratch, 'outside', 'secret.txt'), kSecret);
  fs.writeFileSync(path.join(scratch, 'secret.txt'), kSecret);
  fs.writeFileSync(path.join(site, 'index.html'), '<p>the index</p>');
  fs.writeFileSync(path.join(site, 'page.js'), '// the script');
  fs.writeFileSync(path.join(site, 'sub', 'index.html'), '<p>the sub-folder</p>');
  fs.symlinkSync(path.join(scratch, 'secret.txt'), path.join(site, 'out.txt'));
  fs.symlinkSync(path.join(scratch, 'outside'), path.join(site, 'outdir'));
  fs.symlinkSync('page.js', path.join(site, 'in.js'));
  fs.writeFileSync(path.join(site, '.hidden.txt'), kSecret);
  fs.mkdirSync(path.join(site, '.git'));
  fs.writeFileSync(path.join(site, '.git', 'config'), kSecret);
  fs.symlinkSync('.hidden.txt', path.join(site, 'shown.txt'));
  const started = await start('node', [path.join(root, 'web/server/serve.js'), site, '0', '127.0.0.1']);
  server = started.child;
  port = Number(started.out[0].match(/^The show: http:\/\/127\.0\.0\.1:(\d+)\/$/)[1]);
});

after(() => {
  if (server) server.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The bytes of one request on a connection of its own, and the whole answer as text, a byte a
// character.
function raw(request) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(request));
    const answer = [];
    socket.on('data', (d) => answer.push(d));
    const whole = () => Buffer.concat(answer).toString('latin1');
    socket.on('end', () => resolve(whole()));
    // A server that answers before the request is whole closes on the rest of it.
    socket.on('error', (e) => (answer.length ? resolve(whole()) : reject(e)));
  });
}

// The request line's target as sent, byte for byte (`..` and escapes are not tidied away).
for (const [target, status, type, body] of [
  ['/', 200, 'text/html; charset=utf-8', '<p>the index</p>'],
  ['/page.js?x=1', 200, 'text/javascript; charset=utf-8', '// the script'],
  ['/in.js', 200, 'text/javascript; charset=utf-8', '// the script'],  // a link inside
  ['/sub/', 200, 'text/html; charset=utf-8', '<p>the sub-folder</p>'],
  ['/../secret.txt', 400],
  ['/sub/../../secret.txt', 400],
  ['/%2e%2e/secret.txt', 400],
  ['/sub/%2E%2E/%2e%2e/secret.txt', 400],
  ['/..%2fsecret.txt', 400],
  ['/page.js%00.html', 400],
  ['/page.js\0', 400],  // a NUL byte itself, which the parser refuses
  ['/out.txt', 404],  // a symbolic link out of the folder
  ['/outdir/secret.txt', 404],  // a linked folder out of it
  ['/empty/', 404],  // a folder without index.html: no listing
  ['/nothing.js', 404],
  ['/%zz', 400],
  ['/.hidden.txt', 404],  // dotfiles are nobody's
  ['/%2ehidden.txt', 404],
  ['/.git/config', 404],
  ['/.git', 404],  // a dot-folder without its slash: not sent on to it
  ['/.git/', 404],
  ['/shown.txt', 404],  // a link to a dotfile
]) {
  test(`GET ${JSON.stringify(target)} is answered ${status}`, async () => {
    const answer = await raw(`GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
    assert.match(answer, new RegExp(`^HTTP/1\\.1 ${status} `));
    assert.ok(!answer.includes(kSecret));
    if (type) {
      assert.match(answer, new RegExp(`\r\nContent-Type: ${type.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')}\r\n`, 'i'));
      assert.match(answer, /\r\nCache-Control: no-cache\r\n/i);
      assert.ok(answer.endsWith(`\r\n\r\n${body}`), answer);
    }
  });
}

// What an answer's headers name `name` as (the first of them), or undefined.
function header(answer, name) {
  const head = answer.slice(0, answer.indexOf('\r\n\r\n'));
  const line = head.split('\r\n').find((l) => l.toLowerCase().startsWith(name.toLowerCase() + ':'));
  return line && line.slice(name.length + 1).trim();
}
const bodyOf = (answer) => Buffer.from(answer.slice(answer.indexOf('\r\n\r\n') + 4), 'latin1');

// The page's policy, which every answer carries: its scripts, styles and WebAssembly only its
// own, nothing inline, no other origin named, framed by nobody, no Referer sent on, no type
// sniffed.
function assertGuarded(answer) {
  const policy = header(answer, 'Content-Security-Policy') || '';
  const directives = Object.fromEntries(policy.split(';').map((d) => {
    const [name, ...values] = d.trim().split(/\s+/);
    return [name, values];
  }));
  assert.deepEqual(directives['default-src'], ["'self'"], policy);
  assert.deepEqual(directives['script-src'], ["'self'", "'wasm-unsafe-eval'"], policy);
  assert.deepEqual(directives['style-src'], ["'self'"], policy);
  assert.deepEqual(directives['frame-ancestors'], ["'none'"], policy);
  assert.deepEqual(directives['object-src'], ["'none'"], policy);
  for (const values of Object.values(directives)) {
    for (const v of values)
      assert.ok(["'self'", "'none'", "'wasm-unsafe-eval'", 'blob:', 'data:'].includes(v), `${v} in ${policy}`);
  }
  assert.equal(header(answer, 'Referrer-Policy'), 'no-referrer');
  assert.equal(header(answer, 'X-Content-Type-Options'), 'nosniff');
}
for (const target of ['/', '/page.js', '/nothing.js']) {
  test(`GET ${target} carries the page's policy`, async () => {
    assertGuarded(await raw(`GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`));
  });
}

// Codings by Accept-Encoding, each answer saying that it varies by it; and revalidation by a
// tag the client holds, weak or strong, alone or in a list, for the coding it asks for.
const kScript = '// the script';
const unpacked = { gzip: zlib.gunzipSync, br: zlib.brotliDecompressSync, none: (b) => b };
for (const [accepts, coding] of [
  ['gzip', 'gzip'],
  ['gzip, deflate, br', 'br'],
  ['br;q=0, gzip;q=0.5', 'gzip'],
  ['*', 'br'],
  ['identity', 'none'],
  [null, 'none'],
  ['gzip;q=0, br;q=0', 'none'],
  // `*` stands for the codings not named, never for one refused by name.
  ['gzip;q=0, *', 'br'],
  ['br;q=0, *', 'gzip'],
  ['*, br;q=0, gzip;q=0', 'none'],
]) {
  test(`Accept-Encoding ${JSON.stringify(accepts)} gives ${coding}, then 304 for its tag`,
       async () => {
    const asked = accepts === null ? '' : `Accept-Encoding: ${accepts}\r\n`;
    const request = (more = '') =>
      raw(`GET /page.js HTTP/1.1\r\nHost: x\r\n${asked}${more}Connection: close\r\n\r\n`);
    const answer = await request();
    assert.match(answer, /^HTTP\/1\.1 200 /);
    assert.equal(header(answer, 'Content-Encoding'), coding === 'none' ? undefined : coding);
    assert.equal(header(answer, 'Vary'), 'Accept-Encoding');
    assert.equal(Number(header(answer, 'Content-Length')), bodyOf(answer).length);
    assert.equal(unpacked[coding](bodyOf(answer)).toString(), kScript);
    const tag = header(answer, 'ETag');
    assert.match(tag, /^"[^"]+"$/);
    for (const [held, status] of [[tag, 304], [`W/${tag}`, 304], [`"other", W/${tag}`, 304],
                                  [`"other",${tag} , "more"`, 304], ['*', 304],
                                  ['"other"', 200], [tag.slice(0, -2) + '"', 200]]) {
      const again = await request(`If-None-Match: ${held}\r\n`);
      assert.match(again, new RegExp(`^HTTP/1\\.1 ${status} `), held);
      if (status === 304) {
        assert.equal(header(again, 'ETag'), tag);
        assert.equal(header(again, 'Vary'), 'Accept-Encoding');
        assert.equal(bodyOf(again).length, 0);
      }
    }
  });
}

test('a file compressed by one coding is not revalidated by the tag of another', async () => {
  const tagOf = async (coding) => header(await raw('GET /page.js HTTP/1.1\r\nHost: x\r\n' +
    `Accept-Encoding: ${coding}\r\nConnection: close\r\n\r\n`), 'ETag');
  const gzipTag = await tagOf('gzip');
  assert.notEqual(gzipTag, await tagOf('br'));
  const answer = await raw('GET /page.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: br\r\n' +
                           `If-None-Match: ${gzipTag}\r\nConnection: close\r\n\r\n`);
  assert.match(answer, /^HTTP\/1\.1 200 /);
  assert.equal(zlib.brotliDecompressSync(bodyOf(answer)).toString(), kScript);
});

// Refusals, those written before the request is read among them, each with the policy.
for (const [what, request, status] of [
  ['a folder without its slash is sent to it', 'GET /sub HTTP/1.1\r\nHost: x\r\n\r\n', 301],
  ['a POST', 'POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n', 405],
  ['a PUT', 'PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n', 405],
  ['a CONNECT', 'CONNECT example.com:443 HTTP/1.1\r\nHost: example.com:443\r\n\r\n', 405],
  ['a method HTTP does not know', 'BREW / HTTP/1.1\r\nHost: x\r\n\r\n', 400],
  ['a request line that is no HTTP', 'NONSENSE\r\n\r\n', 400],
  ['a header without its colon', 'GET / HTTP/1.1\r\nHost x\r\n\r\n', 400],
  ['a header of 10 MB', `GET / HTTP/1.1\r\nHost: x\r\nX-Big: ${'a'.repeat(10 << 20)}\r\n\r\n`, 431],
  ['a thousand headers of 100 bytes',
   `GET / HTTP/1.1\r\nHost: x\r\n${`X-Many: ${'a'.repeat(90)}\r\n`.repeat(1000)}\r\n`, 431],
]) {
  test(`${what}: ${status}, with the policy`, async () => {
    const answer = await raw(request.replace('\r\n\r\n', '\r\nConnection: close\r\n\r\n'));
    assert.match(answer, new RegExp(`^HTTP/1\\.1 ${status} `));
    assertGuarded(answer);
    if (status === 301) assert.match(answer, /\r\nLocation: \/sub\/\r\n/i);
    if (status === 405) assert.equal(header(answer, 'Allow'), 'GET, HEAD');
  });
}

// One GET of `target` on `at` (a port): its status, its headers but those of the moment and
// the connection, and its body.
function get(at, target) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port: at, path: target, agent: false }, (response) => {
      let body = '';
      response.on('data', (d) => { body += d; });
      response.on('end', () => {
        const { date, connection, 'keep-alive': alive, ...headers } = response.headers;
        resolve({ status: response.statusCode, headers, body });
      });
    }).on('error', reject);
  });
}

// The page's tests serve through this server's own handler (web/tests/page_server.js), with
// their layer in front: each file by its name under any folder, and `change` in place of it.
test('the page\'s tests\' server answers as this one, under any folder, or as changed',
     async () => {
  const { servePage } = require('./page_server.js');
  const served = await servePage(site, (where, name, bytes) => {
    if (where.startsWith('/gone/')) return null;
    return where.startsWith('/cut/') && bytes ? bytes.subarray(0, 4) : bytes;
  });
  const tests = served.server.address().port;
  try {
    for (const [target, own] of [['/', '/'], ['/page.js', '/page.js'], ['/a/b/page.js', '/page.js'],
                                 ['/a/', '/'], ['/nothing.js', '/nothing.js']])
      assert.deepEqual(await get(tests, target), await get(port, own), target);
    const gone = await get(tests, '/gone/page.js');
    assert.equal(gone.status, 404);
    const cut = await get(tests, '/cut/page.js');
    assert.deepEqual([cut.status, cut.headers['content-type'], cut.body],
                     [200, 'text/javascript; charset=utf-8', '// t']);
  } finally {
    served.server.close();
  }
});

test('a burst of 200 connections at once is answered whole', async (t) => {
  const from = process.hrtime.bigint();
  const answers = await Promise.all(Array.from({ length: 200 }, () => new Promise((resolve) => {
    const request = http.get({ host: '127.0.0.1', port, path: '/', agent: false, timeout: 20000 },
                             (response) => {
      let body = '';
      response.on('data', (d) => { body += d; });
      response.on('end', () => resolve([response.statusCode, body]));
    });
    request.on('timeout', () => request.destroy(new Error('timed out')));
    request.on('error', (e) => resolve([e.code || e.message]));
  })));
  const ms = Number(process.hrtime.bigint() - from) / 1e6;
  t.diagnostic(`200 connections at once, all answered in ${ms.toFixed(0)} ms`);
  assert.deepEqual(answers.filter(([s, b]) => s !== 200 || b !== '<p>the index</p>'), []);
});

test('tools/web --bind 127.0.0.2 serves there and says who can see it', async () => {
  const { child, out } = await start(path.join(root, 'tools/web'),
                                     ['--port', '0', '--bind', '127.0.0.2'], 2);
  try {
    assert.ok(child, 'tools/web printed its address');
    const address = out[0].match(/^The show: (http:\/\/127\.0\.0\.2:\d+\/)$/);
    assert.ok(address, out[0]);
    assert.match(out[1], /not 127\.0\.0\.1: whoever can reach this address can open the show/);
    const status = await new Promise((resolve, reject) => {
      http.get(address[1], (response) => { response.resume(); resolve(response.statusCode); })
        .on('error', reject);
    });
    assert.equal(status, 200);
  } finally {
    if (child) child.kill();
  }
});

test('tools/web on a port in use says so in one line and exits 1, printing no address',
     async () => {
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(0, '127.0.0.1', resolve));
  const busy = holder.address().port;
  try {
    const result = await start(path.join(root, 'tools/web'), ['--port', String(busy)]);
    assert.equal(result.status, 1);
    assert.equal(result.out, '');
    assert.equal(result.err, `web: port ${busy} on 127.0.0.1 is in use; --port N serves on another, --port 0 on any free one\n`);
  } finally {
    holder.close();
  }
});
