// The content type of each kind of file the page is made of, by its extension: one table for
// tools/web's server (serve.js) and the server of the page's tests (web/tests/page_server.js).
'use strict';
const path = require('node:path');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.bmp': 'image/bmp',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.css': 'text/css; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

// The type of the file at `file`, or bytes of no declared type.
const contentType = (file) => kTypes[path.extname(file)] || 'application/octet-stream';

module.exports = { contentType };
