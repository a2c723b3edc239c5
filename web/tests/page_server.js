// The page's folder as the browser tests serve it, on a free port of 127.0.0.1: tools/web's own
// server (web/server/serve.js, its handler and its server), with a thin layer of the tests' own
// in front. Each file of the folder is served by its name under any path (a path ending in /
// gives index.html), so that a test serves variants of the page under folders of their own.
// `change(where, name, bytes)`, when given, answers in place of the file: other bytes, or null
// for a 404 (bytes is null where the folder has no such file); what it gives back unchanged is
// left to the handler.
//   const { server, address } = await servePage(webDir, change);
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const { contentType } = require('../server/content_types.js');
const { handler, createServer, answer } = require('../server/serve.js');

async function servePage(webDir, change) {
  const handle = handler(webDir);
  const server = createServer((request, response) => {
    const where = new URL(request.url, 'http://x').pathname;
    const name = where.endsWith('/') ? 'index.html' : path.basename(where);
    if (change) {
      const file = path.join(webDir, name);
      const bytes = fs.existsSync(file) ? fs.readFileSync(file) : null;
      const changed = change(where, name, bytes);
      if (changed !== bytes) {
        if (!changed) {
          answer(response, 404);
          return;
        }
        response.writeHead(200, { 'Content-Type': contentType(name), 'Cache-Control': 'no-store',
                                  'Content-Length': changed.length });
        response.end(changed);
        return;
      }
    }
    // The folder's own file of that name, as tools/web serves it.
    request.url = '/' + encodeURIComponent(name);
    handle(request, response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, address: `http://127.0.0.1:${server.address().port}/` };
}

module.exports = { servePage };
