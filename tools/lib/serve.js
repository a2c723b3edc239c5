// The static server behind tools/web (tools/web and tests/web/server_test.js run it): serves
// one folder, the built page, and nothing outside it. The page's tests serve it through the same
// handler and server (tests/web/page_server.js), so that they see what tools/web gives.
//   node tools/lib/serve.js FOLDER PORT ADDRESS    PORT 0: any free port
//   const { handler, createServer, answer } = require('./serve.js');
//   createServer(handler(folder)).listen(...)
// Node's own HTTP/1.1 server, held to what a page's server needs: GET and HEAD only; no folder
// listings (a folder gives its index.html or nothing); no path that leaves the folder, by
// `..`, an escaped `%2e%2e`, a NUL byte or a symbolic link that points out of it; the files'
// types, Cache-Control and validators for revalidation; idle connections closed; a request the
// parser cannot read answered with 400. It prints its address once it listens, and nothing
// before: a port in use is one line on standard error and exit 1.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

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
    // The real file, symbolic links followed, must still lie inside the folder.
    if (real !== root && !real.startsWith(root + path.sep)) return 404;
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

// One request's answer from the folder at `root`.
function serve(root, request, response) {
  response.setHeader('X-Content-Type-Options', 'nosniff');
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
  // Revalidated on each load, so that a rebuilt page is seen at once; unchanged, it costs a 304.
  const tag = `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
  const headers = { 'Content-Type': contentType(real),
                    'Cache-Control': 'no-cache', ETag: tag,
                    'Last-Modified': stat.mtime.toUTCString() };
  if (request.headers['if-none-match'] === tag) {
    response.writeHead(304, headers).end();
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
// socket; a request the parser cannot read is answered with 400.
function createServer(handle) {
  const server = http.createServer({ requestTimeout: 30000, headersTimeout: 10000 }, handle);
  server.keepAliveTimeout = 5000;
  server.timeout = 30000;
  server.on('clientError', (error, socket) => {
    if (!socket.writable) {
      socket.destroy();
      return;
    }
    const status = error.code === 'ERR_HTTP_REQUEST_TIMEOUT' ? 408 : 400;
    const body = `${http.STATUS_CODES[status]}\n`;
    socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\nConnection: close\r\n` +
               `Content-Type: text/plain; charset=utf-8\r\nContent-Length: ${body.length}\r\n\r\n` +
               body);
  });
  return server;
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
    if (error.code === 'EADDRINUSE') fail(`port ${portText} on ${host} is in use`);
    if (error.code === 'EADDRNOTAVAIL') fail(`${host} is no address of this machine`);
    if (error.code === 'EACCES') fail(`port ${portText} on ${host} is not allowed to this user`);
    if (error.code === 'ENOTFOUND' || error.code === 'EAI_AGAIN') fail(`no address ${host}`);
    fail(`cannot listen on ${host} port ${portText}: ${error.message}`);
  });

  server.listen({ port: Number(portText), host, backlog: 511 }, () => {
    const { address, port, family } = server.address();
    const shown = family === 'IPv6' ? `[${address}]` : address;
    process.stdout.write(`The show: http://${shown}:${port}/\n`);
    if (address !== '127.0.0.1') {
      process.stdout.write(
        `Listening on ${address}, not 127.0.0.1: whoever can reach this address can open the ` +
        'show (on a network address, anyone on that network). Served by plain http:// from ' +
        'another machine the page plays, but is kept for offline use only from 127.0.0.1, ' +
        'https:// or the single file.\n');
    }
  });

  for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(0));
}

if (require.main === module) main();
module.exports = { handler, createServer, answer };
