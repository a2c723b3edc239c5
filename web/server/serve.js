// The static server behind tools/web (tools/web and web/tests/server_test.js run it): serves
// one folder, the built page, and nothing outside it. The page's tests serve it through the same
// handler and server (web/tests/page_server.js), so that they see what tools/web gives.
//   node web/server/serve.js FOLDER PORT ADDRESS    PORT 0: any free port
//   const { handler, createServer, answer } = require('./serve.js');
//   createServer(handler(folder)).listen(...)
// Node's own HTTP/1.1 server, held to what a page's server needs: GET and HEAD only; no folder
// listings (a folder gives its index.html or nothing); no path that leaves the folder, by
// `..`, an escaped `%2e%2e`, a NUL byte or a symbolic link that points out of it, and no
// dotfile; the files' types, Cache-Control and validators for revalidation (a listed or weak
// If-None-Match too); each file compressed by brotli or gzip as the request's Accept-Encoding
// takes them; on every answer, refusals included, a Content-Security-Policy that lets the page
// run its WebAssembly and reach no other origin nor be framed, nosniff, and no Referer sent on;
// idle connections closed; a request the parser cannot read (an unknown method among them)
// answered with 400, one whose headers are too large with 431, a CONNECT with 405. It prints its
// address once it listens (for an unspecified address, this machine's addresses to open), and
// nothing before: a port in use is one line on standard error and exit 1.
// `server.sentBytes()` is every byte the server has written to its connections so far.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

const { contentType } = require('./content_types.js');

function fail(line) {
  process.stderr.write(`web: ${line}\n`);
  process.exit(1);
}

// The file a request's path names inside `root` (a real path), or a status to answer with. The
// path's segments are unescaped one by one, so an escaped slash stays inside its segment and is
// refused there.
function resolve(root, target) {
  if (!target.startsWith('/')) return 400;
  const pathname = target.split(/[?#]/, 1)[0];
  const names = [];
  for (const raw of pathname.slice(1).split('/')) {
    let name;
    try {
      name = decodeURIComponent(raw);
    } catch {
      return 400;
    }
    if (name === '.' || name === '..' || /[\0/\\]/.test(name)) return 400;
    if (name.startsWith('.')) return 404;  // a dotfile or dot-folder is nobody's to see
    if (name !== '') names.push(name);
  }
  let file = path.join(root, ...names);
  try {
    let real = fs.realpathSync(file);
    if (fs.statSync(real).isDirectory()) {
      // The folder's own address, rebuilt from its names: never the request's text, which
      // could name another host (`//elsewhere`).
      if (!pathname.endsWith('/'))
        return { redirect: '/' + names.map(encodeURIComponent).join('/') + '/' };
      real = fs.realpathSync(path.join(real, 'index.html'));
      file = real;
    }
    // The real file, symbolic links followed, must still lie inside the folder, and be no
    // dotfile there either.
    if (real !== root && !real.startsWith(root + path.sep)) return 404;
    if (path.relative(root, real).split(path.sep).some((name) => name.startsWith('.'))) return 404;
    const stat = fs.statSync(real);
    return stat.isFile() ? { real, stat } : 404;
  } catch {
    return 404;
  }
}

function answer(response, status, headers = {}) {
  const body = status === 304 || status === 301 ? '' : `${http.STATUS_CODES[status]}\n`;
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8',
                               'Content-Length': Buffer.byteLength(body),
                               'Cache-Control': 'no-store', ...headers });
  response.end(body);
}

// What every answer carries, refusals too. The page's scripts and its style sheet are its own
// files, none of them inline, its WebAssembly is compiled from them, and it fetches only from here or
// what it made itself (the made show's downloads are blobs); its pictures are its own, the
// picker's or its own blobs. It is framed by no page, and sends no Referer where a link leads
// elsewhere.
const kPolicy = ["default-src 'self'", "script-src 'self' 'wasm-unsafe-eval'",
                 "style-src 'self'", "img-src 'self' blob: data:",
                 "media-src 'self' blob:", "connect-src 'self' blob: data:",
                 "object-src 'none'", "base-uri 'none'",
                 "form-action 'none'", "frame-ancestors 'none'"].join('; ');
const kAlways = { 'X-Content-Type-Options': 'nosniff', 'Content-Security-Policy': kPolicy,
                  'Referrer-Policy': 'no-referrer' };

// An answer written straight to the connection, for a request that never reached the handler
// (one the parser could not read, or a CONNECT), with what every answer carries; the
// connection is closed after it.
function refuse(socket, status, headers = {}) {
  const body = `${http.STATUS_CODES[status]}\n`;
  const lines = Object.entries({ Connection: 'close', 'Content-Type': 'text/plain; charset=utf-8',
                                 'Content-Length': body.length, 'Cache-Control': 'no-store',
                                 ...kAlways, ...headers })
    .map(([name, value]) => `${name}: ${value}\r\n`).join('');
  socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\n${lines}\r\n${body}`);
}

// Files of these kinds are compressed already, and files above this size are sent as they are,
// read as they go rather than held whole.
const kCompressed = new Set(['.png', '.jpg', '.jpeg', '.gif', '.webp', '.woff2', '.woff', '.gz',
                             '.br', '.zip', '.webm', '.mp4']);
const kMostCompressed = 32 * 1024 * 1024;

// The coding an Accept-Encoding asks for first of those this server makes: brotli, then gzip,
// else the bytes as they are. `q=0` refuses one.
function chooseEncoding(accepted) {
  const weights = {};
  for (const part of String(accepted || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    let q = 1;
    for (const param of params) {
      const m = param.trim().match(/^q=([0-9.]+)$/);
      if (m) q = Number(m[1]);
    }
    if (name) weights[name] = q;
  }
  const weight = (name) => weights[name] ?? weights['*'] ?? 0;
  if (weight('br') > 0) return 'br';
  if (Math.max(weight('gzip'), weights['x-gzip'] ?? 0) > 0) return 'gzip';
  return null;
}

// The compressed bytes of a file as it is now, made once for each coding and kept until the
// file changes.
const compressedFiles = new Map();
function compressed(real, tag, encoding, done) {
  const key = `${real}\0${encoding}`;
  const kept = compressedFiles.get(key);
  if (kept && kept.tag === tag) {
    kept.waiting ? kept.waiting.push(done) : done(null, kept.bytes);
    return;
  }
  const entry = { tag, waiting: [done] };
  compressedFiles.set(key, entry);
  const finish = (error, bytes) => {
    const waiting = entry.waiting;
    entry.waiting = null;
    if (error) compressedFiles.delete(key);
    else entry.bytes = bytes;
    for (const w of waiting) w(error, bytes);
  };
  fs.readFile(real, (error, bytes) => {
    if (error) return finish(error);
    if (encoding === 'br') {
      zlib.brotliCompress(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 9,
                                             [zlib.constants.BROTLI_PARAM_SIZE_HINT]:
                                               bytes.length } }, finish);
    } else {
      zlib.gzip(bytes, { level: 9 }, finish);
    }
  });
}

// Whether If-None-Match names `tag`: any of its list, weak or strong, or `*`; compared weakly,
// as revalidation is.
function matches(ifNoneMatch, tag) {
  if (ifNoneMatch === undefined) return false;
  const bare = tag.replace(/^W\//, '');
  return ifNoneMatch.split(',').some((t) => {
    const listed = t.trim();
    return listed === '*' || listed.replace(/^W\//, '') === bare;
  });
}

// One request's answer from the folder at `root`.
function serve(root, request, response) {
  for (const [name, value] of Object.entries(kAlways)) response.setHeader(name, value);
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    answer(response, 405, { Allow: 'GET, HEAD' });
    return;
  }
  const found = resolve(root, request.url);
  if (typeof found === 'number') {
    answer(response, found);
    return;
  }
  if (found.redirect) {
    answer(response, 301, { Location: found.redirect });
    return;
  }
  const { real, stat } = found;
  const compressible = !kCompressed.has(path.extname(real).toLowerCase()) &&
                       stat.size <= kMostCompressed;
  const encoding = compressible ? chooseEncoding(request.headers['accept-encoding']) : null;
  // Revalidated on each load, so that a rebuilt page is seen at once; unchanged, it costs a 304.
  // Each coding of a file is a representation of its own, with a tag of its own.
  const version = `${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}`;
  const tag = `"${version}${encoding ? '-' + encoding : ''}"`;
  const headers = { 'Content-Type': contentType(real),
                    'Cache-Control': 'no-cache', ETag: tag,
                    'Last-Modified': stat.mtime.toUTCString() };
  if (compressible) headers.Vary = 'Accept-Encoding';
  if (matches(request.headers['if-none-match'], tag)) {
    response.writeHead(304, headers).end();
    return;
  }
  if (encoding) {
    compressed(real, version, encoding, (error, bytes) => {
      if (error) {
        answer(response, 404);
        return;
      }
      response.writeHead(200, { ...headers, 'Content-Encoding': encoding,
                                'Content-Length': bytes.length });
      response.end(request.method === 'HEAD' ? undefined : bytes);
    });
    return;
  }
  const stream = fs.createReadStream(real);
  stream.on('open', () => {
    response.writeHead(200, { ...headers, 'Content-Length': stat.size });
    if (request.method === 'HEAD') {
      stream.destroy();
      response.end();
    } else {
      stream.pipe(response);
    }
  });
  stream.on('error', () => {
    if (!response.headersSent) answer(response, 404);
    else response.destroy();
  });
}

// The requests' handler for `folder`: its files with their types and validators, and nothing
// else. Throws where the folder cannot be had.
function handler(folder) {
  const root = fs.realpathSync(folder);
  return (request, response) => serve(root, request, response);
}

// A server of `handle`'s answers. An idle connection is let go after 5 s between requests, and
// one that sends nothing for 30 s is closed, so that idle clients hold no more than their
// socket; a request the parser cannot read is answered with 400, and one whose headers go past
// Node's limit (16 KiB) with 431.
function createServer(handle) {
  const server = http.createServer({ requestTimeout: 30000, headersTimeout: 10000 }, handle);
  server.keepAliveTimeout = 5000;
  server.timeout = 30000;
  let closedBytes = 0;
  const open = new Set();
  server.on('connection', (socket) => {
    open.add(socket);
    socket.on('close', () => {
      open.delete(socket);
      closedBytes += socket.bytesWritten;
    });
  });
  server.sentBytes = () => [...open].reduce((sum, s) => sum + s.bytesWritten, closedBytes);
  const answered = new WeakSet();
  server.on('clientError', (error, socket) => {
    // Node's parser, once failed, fails again at each later piece of the same request: the
    // connection has had its answer, and what follows is dropped.
    if (answered.has(socket)) return;
    if (!socket.writable) {
      socket.destroy();
      return;
    }
    const status = error.code === 'ERR_HTTP_REQUEST_TIMEOUT' ? 408
      : error.code === 'HPE_HEADER_OVERFLOW' ? 431 : 400;
    answered.add(socket);
    refuse(socket, status);
  });
  // CONNECT asks for a tunnel, which Node hands to this event rather than to the handler (and,
  // with no one listening, drops the connection unanswered): a static server has no tunnel.
  server.on('connect', (request, socket) => refuse(socket, 405, { Allow: 'GET, HEAD' }));
  return server;
}

const kOffline = 'Served by plain http:// from another machine the page plays, but is kept for ' +
                 'offline use only from 127.0.0.1, https:// or the single file.';

// Whether `address` is the one that stands for all of the machine's.
const unspecified = (address) => address === '0.0.0.0' || address === '::';

// The addresses of this machine's interfaces that a server on the unspecified address answers
// on: IPv4 ones, and IPv6 ones too where it listens on `::`; link-local IPv6 ones left out,
// which no browser opens without the interface's name.
function machineAddresses(v6) {
  const found = [];
  for (const [name, addresses] of Object.entries(os.networkInterfaces())) {
    for (const a of addresses || []) {
      if (a.family === 'IPv6' && (!v6 || /^fe[89ab]/i.test(a.address))) continue;
      if (a.family !== 'IPv4' && a.family !== 'IPv6') continue;
      found.push({ name, address: a.address, family: a.family, internal: a.internal });
    }
  }
  return found;
}

function main() {
  const [folder, portText, host] = process.argv.slice(2);
  if (!folder || !/^[0-9]+$/.test(portText || '') || Number(portText) > 65535 || !host) {
    process.stderr.write('usage: node serve.js FOLDER PORT ADDRESS\n');
    process.exit(2);
  }
  let handle;
  try {
    handle = handler(folder);
  } catch (e) {
    fail(`cannot serve ${folder}: ${e.code === 'ENOENT' ? 'no such folder' : e.message}`);
  }
  const server = createServer(handle);
  server.on('error', (error) => {
    if (error.code === 'EADDRINUSE') {
      fail(`port ${portText} on ${host} is in use; --port N serves on another, --port 0 on any free one`);
    }
    if (error.code === 'EADDRNOTAVAIL') fail(`${host} is no address of this machine`);
    if (error.code === 'EACCES') fail(`port ${portText} on ${host} is not allowed to this user`);
    if (error.code === 'ENOTFOUND' || error.code === 'EAI_AGAIN') fail(`no address ${host}`);
    fail(`cannot listen on ${host} port ${portText}: ${error.message}`);
  });

  server.listen({ port: Number(portText), host, backlog: 511 }, () => {
    const { address, port, family } = server.address();
    const url = (a, v6) => `http://${v6 ? `[${a}]` : a}:${port}/`;
    if (!unspecified(address)) {
      process.stdout.write(`The show: ${url(address, family === 'IPv6')}\n`);
      if (address !== '127.0.0.1') {
        process.stdout.write(
          `Listening on ${address}, not 127.0.0.1: whoever can reach this address can open the ` +
          'show (on a network address, anyone on that network). ' + kOffline + '\n');
      }
      return;
    }
    // Every address of this machine is listening, none of them this one: the ones to open
    // are those of its interfaces, this machine's own first.
    const opened = machineAddresses(family === 'IPv6');
    for (const a of opened.filter((a) => a.internal))
      process.stdout.write(`The show: ${url(a.address, a.family === 'IPv6')}\n`);
    for (const a of opened.filter((a) => !a.internal)) {
      process.stdout.write(`The show from another device: ${url(a.address, a.family === 'IPv6')} ` +
                           `(${a.name})\n`);
    }
    process.stdout.write(
      `Listening on ${address}, every address of this machine, not 127.0.0.1: whoever can ` +
      'reach one of them can open the show (on a network address, anyone on that network). ' +
      kOffline + '\n');
  });

  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
}

if (require.main === module) main();
module.exports = { handler, createServer, answer };
