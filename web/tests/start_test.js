// The page's start in one engine (TAVREN_WEB_ENGINE): what one load costs on the wire before
// Play is enabled, counted by tools/web's own server (web/server/serve.js); and tools/web
// --bind 0.0.0.0, which prints this machine's addresses to open and is reached here by a name
// that the browser is told stands for 127.0.0.1, never by a network address of this machine.
// Run by web/tests/run once for each engine.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { launch } = require('./launch.js');
const { watchErrors } = require('./show_page.js');
const { servePage } = require('./page_server.js');

const engine = process.env.TAVREN_WEB_ENGINE || 'chromium';
const root = path.resolve(__dirname, '../..');
const kMostBytes = 400000;
const kName = 'tavren.test';  // a name of no real host, mapped to 127.0.0.1 by the browser

// A page opened at `address` with the debug switch, once Play is enabled, with its console
// errors.
async function openPlayable(browser, address) {
  const page = await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(address + '?debug');
  await page.waitForFunction(() => window.tavrenLog && window.tavrenLog.playableAt !== undefined,
                             { timeout: 30000 });
  return { page, errors };
}

test(`one load in ${engine} sends under ${kMostBytes} bytes before Play`, async (t) => {
  // The page asks for its service worker in the task that enables Play, and the worker's install
  // then fetches every file: the count is taken as that request comes, since on a busy machine
  // the install has often gone out by the time the test sees Play enabled.
  let atWorker;
  const served = await servePage(process.env.TAVREN_WEB_DIR, (where, name, bytes) => {
    if (name === 'service_worker.js' && atWorker === undefined) atWorker = served.server.sentBytes();
    return bytes;
  });
  const { server, address } = served;
  const browser = await launch(engine);  // a profile of its own: nothing cached
  try {
    const { page, errors } = await openPlayable(browser, address);
    const sent = atWorker ?? server.sentBytes();
    t.diagnostic(`${engine}: ${sent} bytes before Play`);
    assert.ok(sent < kMostBytes, `${sent} bytes`);
    assert.equal(await page.$eval('#play', (e) => e.disabled), false);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    server.close();
  }
});

// tools/web's lines once it has printed `count` of them, and the process.
function startWeb(args, count) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(root, 'tools/web'), args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '', err = '';
    child.stdout.on('data', (d) => {
      out += d;
      const lines = out.split('\n');
      if (lines.length > count) resolve({ child, lines: lines.slice(0, count) });
    });
    child.stderr.on('data', (d) => { err += d; });
    child.on('exit', (status) => reject(new Error(`tools/web exited ${status}: ${err}`)));
  });
}

test(`tools/web --bind 0.0.0.0 prints this machine's addresses; ${engine} plays by a name`,
     async () => {
  // The addresses as the machine's interfaces give them: IPv4 ones, this machine's own first.
  const v4 = Object.entries(os.networkInterfaces()).flatMap(([name, list]) =>
    list.filter((a) => a.family === 'IPv4').map((a) => ({ name, ...a })));
  const own = v4.filter((a) => a.internal), others = v4.filter((a) => !a.internal);
  assert.ok(own.some((a) => a.address === '127.0.0.1'), 'this machine has 127.0.0.1');
  const { child, lines } = await startWeb(['--port', '0', '--bind', '0.0.0.0'],
                                          own.length + others.length + 1);
  try {
    const port = lines[0].match(/^The show: http:\/\/127\.0\.0\.1:(\d+)\/$/)?.[1];
    assert.ok(port, lines[0]);
    assert.deepEqual(lines, [
      ...own.map((a) => `The show: http://${a.address}:${port}/`),
      ...others.map((a) => `The show from another device: http://${a.address}:${port}/ (${a.name})`),
      lines.at(-1),
    ]);
    assert.match(lines.at(-1), /^Listening on 0\.0\.0\.0, every address of this machine, not 127\.0\.0\.1: whoever can reach one of them can open the show/);
    const browser = await launch(engine, {
      chromiumArgs: [`--host-resolver-rules=MAP ${kName} 127.0.0.1`],
      firefoxPrefs: { 'network.dns.localDomains': kName },
    });
    try {
      const { page, errors } = await openPlayable(browser, `http://${kName}:${port}/`);
      assert.equal(await page.evaluate(() => window.location.host), `${kName}:${port}`);
      assert.equal(await page.$eval('#status', (e) => e.textContent), '');
      assert.equal(await page.$eval('#play', (e) => e.disabled), false);
      assert.deepEqual(errors, []);
    } finally {
      await browser.close();
    }
  } finally {
    child.kill();
  }
});
