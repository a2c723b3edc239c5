// The page's folder as the browser tests serve it, on a free port of 127.0.0.1: each file of
// the folder by its name under any path (a path ending in / gives index.html) with its content
// type, and 404 for the rest. `change(where, name, bytes)`, when given, answers in place of the
// file: other bytes, or null for a 404 (bytes is null where the folder has no such file), so
// that a test serves variants of the page under folders of their own.
//   const { server, address } = await servePage(webDir, change);
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const { contentType } = require('../../tools/lib/content_types.js');

async function servePage(webDir, change = (where, name, bytes) => bytes) {
  const server = http.createServer((request, response) => {
    const where = new URL(request.url, 'http://x').pathname;
    const name = where.endsWith('/') ? 'index.html' : path.basename(where);
    const file = path.join(webDir, name);
    const bytes = change(where, name, fs.existsSync(file) ? fs.readFileSync(file) : null);
    if (!bytes) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': contentType(name) });
    response.end(bytes);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, address: `http://127.0.0.1:${server.address().port}/` };
}

module.exports = { servePage };
