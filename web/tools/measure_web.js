// The page's start in each engine, loaded afresh a number of times, the engines in turn: the
// time of the check before Play a frame of it (the show run off screen to its still, page 46
// from 0: 47 frames) and against NATIVE_MS, show-bench's figure for the same check; the time
// from navigation to Play enabled; and the bytes the server wrote for the page's own requests
// before it, apart from the service worker's install (which the page starts once the show has
// loaded, and which may still be under way: its script's request is the one that carries
// `Service-Worker: script`, and every request after it is the worker's); the medians, each
// run's figure after them, with the worker's bytes beside them. Each page folder is served by a
// server of its own, and in each round
// every folder is loaded in every engine in turn, so that builds are measured side by side.
// Run by tools/measure-web.
//   node measure_web.js ROUNDS NATIVE_MS ENGINE[,ENGINE...] LABEL=WEB_FOLDER...
'use strict';
const path = require('node:path');
const { handler, createServer } = require('../server/serve.js');
const { launch } = require(path.join(__dirname, '../tests/launch.js'));

const kCheckFrames = 47;
const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];

// A server of `folder` that counts the bytes of each answer, the page's own or, from the
// request of the worker's script on, the worker's. `counted.reset()` starts a load afresh.
function countingServer(folder) {
  const handle = handler(folder);
  const counted = { page: 0, worker: 0, workerSeen: false };
  counted.reset = () => Object.assign(counted, { page: 0, worker: 0, workerSeen: false });
  const server = createServer((request, response) => {
    if (request.headers['service-worker'] === 'script') counted.workerSeen = true;
    const whose = counted.workerSeen ? 'worker' : 'page';
    // A browser sends one request at a time on a connection: what the socket writes from here
    // to the answer's end is this answer.
    const socket = request.socket, from = socket.bytesWritten;
    response.on('finish', () => { counted[whose] += socket.bytesWritten - from; });
    handle(request, response);
  });
  return { server, counted };
}

async function load(engine, address, counted) {
  const browser = await launch(engine);
  try {
    const page = await browser.newPage();
    // When Play is first enabled, seen from outside the page's own code, so that builds that
    // do not log it are timed alike.
    await page.evaluateOnNewDocument(() => {
      new MutationObserver((changes, observer) => {
        const play = document.getElementById('play');
        if (play && !play.disabled && window.tavrenLog && window.tavrenLog.checkMs !== undefined) {
          window.measuredPlayable = performance.now();
          observer.disconnect();
        }
      }).observe(document, { subtree: true, childList: true, attributes: true });
    });
    counted.reset();
    await page.goto(address + '?debug');
    await page.waitForFunction(() => window.measuredPlayable !== undefined, { timeout: 60000 });
    const bytes = counted.page, worker = counted.worker;
    const log = await page.evaluate(() => ({ checkMs: window.tavrenLog.checkMs,
                                             playableAt: window.measuredPlayable }));
    return { ...log, bytes, worker };
  } finally {
    await browser.close();
  }
}

async function main() {
  const [roundsText, nativeText, engineList, ...folders] = process.argv.slice(2);
  const native = Number(nativeText);
  const engines = engineList.split(',');
  const builds = [];
  for (const labelled of folders) {
    const [label, folder] = labelled.split(/=(.*)/s);
    const { server, counted } = countingServer(folder);
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    builds.push({ label, server, counted, address: `http://127.0.0.1:${server.address().port}/`,
                  runs: Object.fromEntries(engines.map((e) => [e, []])) });
  }
  for (let round = 0; round < Number(roundsText); ++round)
    for (const engine of engines)
      for (const b of builds) b.runs[engine].push(await load(engine, b.address, b.counted));
  for (const b of builds) b.server.close();
  for (const engine of engines) {
    for (const b of builds) {
      const r = b.runs[engine];
      const checks = r.map((x) => x.checkMs);
      process.stdout.write(
        `${engine}, ${b.label}: the check ${median(checks).toFixed(1)} ms, ` +
        `${(median(checks) / kCheckFrames * 1000).toFixed(0)} µs a frame, ` +
        `${(median(checks) / native).toFixed(1)} × native ` +
        `(${checks.map((c) => c.toFixed(1)).join(' ')}); navigation to Play ` +
        `${median(r.map((x) => x.playableAt)).toFixed(0)} ms ` +
        `(${r.map((x) => x.playableAt.toFixed(0)).join(' ')}); the page's bytes before Play ` +
        `${median(r.map((x) => x.bytes))} (${r.map((x) => x.bytes).join(' ')}), the ` +
        `worker's install by then ${median(r.map((x) => x.worker))} ` +
        `(${r.map((x) => x.worker).join(' ')})\n`);
    }
  }
}

main().catch((e) => {
  process.stderr.write(`measure-web: ${e.message}\n`);
  process.exit(1);
});
