// The show's page in the system's headless Chromium, against the recorder's frames: every
// presented page, the pacing, screenshots at the page's own size, the ways the show ends, playing again
// and a missing bitmap. Run by tests/web/run with the page's folder and show-record.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const puppeteer = require('puppeteer-core');

const webDir = process.env.TAVREN_WEB_DIR;
const showRecord = process.env.TAVREN_SHOW_RECORD;
const show = require('./expected.js');
const kFrames = show.kShowFrames, kFadeFrames = show.kFadeFrames, kShowMs = show.kShowMs;
const kPageW = show.kScreenW, kPageH = show.kScreenH;

// FNV-1a over red, green and blue of each pixel, top row first: the page's own hash.
function hashColours(rgba) {
  let h = 0x811c9dc5;
  for (let i = 0; i < rgba.length; i += 4)
    for (let c = 0; c < 3; ++c) h = Math.imul(h ^ rgba[i + c], 16777619);
  return (h >>> 0).toString(16).padStart(8, '0');
}

// A recorder frame (a 32-bit bottom-up bitmap, blue first) as the page's hash; or, as a screen
// of width x height shows it with the page at (x, y), enlarged `multiple` times by nearest
// pixels, black around it.
function frameHash(file, width = kPageW, height = kPageH, x = 0, y = 0, multiple = 1) {
  const bmp = fs.readFileSync(file);
  const offset = bmp.readUInt32LE(10), w = bmp.readInt32LE(18), h = bmp.readInt32LE(22);
  const rgba = new Uint8Array(width * height * 4);
  for (let sy = 0; sy < height; ++sy)
    for (let sx = 0; sx < width; ++sx) {
      const px = Math.floor((sx - x) / multiple), py = Math.floor((sy - y) / multiple);
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      const s = offset + ((h - 1 - py) * w + px) * 4, t = (sy * width + sx) * 4;
      rgba[t] = bmp[s + 2]; rgba[t + 1] = bmp[s + 1]; rgba[t + 2] = bmp[s];
    }
  return hashColours(rgba);
}

const framePath = (i) => path.join(scratch, 'frames', `frame-${String(i).padStart(3, '0')}.bmp`);

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[v.length >> 1];
}
const spacing = (times) => times.slice(1).map((t, i) => t - times[i]);

let server, address, browser, expected, missingReport;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-web-'));

before(async () => {
  execFileSync(showRecord, ['--out', path.join(scratch, 'frames')]);
  expected = [];
  for (let i = 0; i < kFrames; ++i)
    expected.push(frameHash(framePath(i)));
  // The desktop's report of a missing caption sheet, for a directory of the page's name.
  const one = path.join(scratch, 'one');
  fs.mkdirSync(one);
  fs.copyFileSync(path.join(webDir, 'tavren1.bmp'), path.join(one, 'tavren1.bmp'));
  try {
    execFileSync(showRecord, ['--out', path.join(scratch, 'none'), '--assets', one],
                 { stdio: 'pipe' });
  } catch (e) {
    missingReport = e.stderr.toString().trim().split(one).join('/tavren');
  }
  assert.match(missingReport, /^Run-time error: .*\/tavren\/tavren2\.bmp/);

  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.bmp': 'image/bmp' };
  server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://x').pathname.slice(1) || 'index.html';
    const file = path.join(webDir, path.basename(name));
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'text/plain' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true,
                                     args: ['--no-sandbox'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page of the page's own size with the debug switch, its console errors and a record of key presses.
async function openPage({ missing, width = kPageW, height = kPageH, query = '', refuseFullScreen } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  if (refuseFullScreen) {
    await page.evaluateOnNewDocument(() => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
    });
  }
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  if (missing) {
    await page.setRequestInterception(true);
    page.on('request', (r) => r.url().endsWith('/' + missing)
      ? r.respond({ status: 404, body: '' }) : r.continue());
  }
  await page.goto(address + '?debug' + query);
  await page.waitForSelector('#play:not([disabled])');
  return { page, errors };
}

async function play(page, holdAfter = 0) {
  await page.evaluate((n) => { window.tavrenLog.holdAfter = n; }, holdAfter);
  await page.click('#play');
}

async function waitForPresents(page, n) {
  await page.waitForFunction((k) => window.tavrenLog.presents.length >= k, { timeout: 60000 }, n);
}

async function waitForEnd(page, runs = 1) {
  await page.waitForFunction((k) => window.tavrenLog.ended.length >= k, { timeout: 60000 }, runs);
  return page.evaluate(() => window.tavrenLog);
}

const status = (page) => page.$eval('#status', (e) => e.textContent);

test('a full run: every page equals the recorder\'s, paced, whole, ending by itself; then again',
     async (t) => {
  const { page, errors } = await openPage();
  await play(page);
  const log = await waitForEnd(page);
  // Figures for the record, not checked: they depend on the machine.
  const bytes = ['index.html', 'browser.js', 'page.js', 'tavren.js', 'tavren.wasm']
    .reduce((sum, f) => sum + fs.statSync(path.join(webDir, f)).size, 0);
  t.diagnostic(`first page ${(log.presents[0] - log.clicked).toFixed(1)} ms after the click; ` +
               `the page's files without the bitmaps ${bytes} bytes`);
  const gaps = spacing(log.presents);
  const fades = [...gaps.slice(0, kFadeFrames - 1), ...gaps.slice(kFrames - kFadeFrames)];
  const captions = gaps.slice(kFadeFrames, kFrames - kFadeFrames);
  t.diagnostic(`median spacing: fades ${median(fades).toFixed(2)} ms, ` +
               `captions ${median(captions).toFixed(2)} ms`);
  assert.equal(log.hashes.length, kFrames);
  for (let i = 0; i < kFrames; ++i) assert.equal(log.hashes[i], expected[i], `page ${i}`);
  assert.ok(Math.abs(median(fades) - 201) <= 2, `fade spacing ${median(fades)} ms`);
  assert.ok(Math.abs(median(captions) - 51) <= 2, `caption spacing ${median(captions)} ms`);
  assert.ok(log.ended[0].at - log.clicked >= kShowMs, `${log.ended[0].at - log.clicked} ms`);
  assert.deepEqual([log.ended[0].status, log.ended[0].escaped], [0, false]);
  assert.equal(await status(page), 'The show has ended.');
  assert.equal(await page.$eval('#play', (e) => e.textContent), 'Play again');
  assert.deepEqual(errors, []);

  await page.click('#play');
  await waitForPresents(page, kFrames + 30);
  await page.keyboard.press('Escape');
  const again = await waitForEnd(page, 2);
  assert.deepEqual(again.hashes.slice(kFrames, kFrames + 30), expected.slice(0, 30));
  assert.equal(again.ended[1].escaped, true);
  assert.deepEqual(errors, []);
  await page.close();
});

// The screen as the viewer sees it, decoded by the browser from its screenshot and hashed by
// the page's own hash, which the full run holds to the recorder's frames.
async function screenshotHash(page) {
  const png = await page.screenshot({ type: 'png', encoding: 'base64' });
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const c = document.createElement('canvas');
    c.width = image.width; c.height = image.height;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    return [c.width, c.height, window.tavrenLog.hashColours(d)];
  }, png);
}

// Screenshots of the show held at a page: a fade frame and a caption frame at the page's own size, and a
// caption frame on larger screens, sharp at a whole multiple and integer with black bars; each
// the recorder's frame placed and enlarged, exactly. Nearest and sharp between multiples are
// checked against the desktop's pictures in the screen tests, as browsers filter in their own
// way.
for (const [held, query, width, height, x, y, multiple] of [
  [10, '', kPageW, kPageH, 0, 0, 1],
  [60, '', kPageW, kPageH, 0, 0, 1],
  [60, '', 1280, 960, 0, 0, 2],
  [60, '&scale=integer', 1366, 768, 363, 144, 1],
  [60, '&scale=integer', 1920, 1080, 320, 60, 2],
]) {
  const what = held < kFadeFrames ? 'a fade frame' : 'a caption frame';
  test(`a screenshot at ${width} x ${height}${query ? ' with ?' + query.slice(1) : ''} of ` +
       `${what} is the recorder's frame at ${multiple} x, placed`, async () => {
    const { page } = await openPage({ width, height, query });
    await play(page, held);
    await page.waitForFunction(() => window.tavrenLog.release, { timeout: 60000 });
    const heldAt = await page.evaluate(() => window.tavrenLog.heldAt);
    if (what === 'a caption frame' && width === kPageW && process.env.TAVREN_WEB_SCREENSHOT)
      await page.screenshot({ path: process.env.TAVREN_WEB_SCREENSHOT });
    assert.deepEqual(await screenshotHash(page),
                     [width, height, frameHash(framePath(heldAt - 1), width, height, x, y, multiple)]);
    await page.close();
  });
}

test('an unknown ?scale= is reported on the page and the show does not start', async () => {
  const { page } = await openPage({ query: '&scale=blurry' });
  await play(page);
  const log = await waitForEnd(page);
  assert.deepEqual([log.ended[0].status, log.presents.length], [2, 0]);
  assert.equal(await status(page), '?scale= takes sharp, integer or nearest');
  await page.close();
});

// Each way of ending the show early, during the fade and during the captions.
const endings = {
  Escape: (page) => page.keyboard.press('Escape'),
  'leaving full screen': (page) => page.evaluate(() => document.exitFullscreen()),
  'a click': (page) => page.mouse.click(320, 240),
};
for (const [how, act] of Object.entries(endings)) {
  for (const [phase, after, period] of [['the fade', 5, 201], ['the captions', 40, 51]]) {
    test(`${how} during ${phase} ends the show within a frame`, async () => {
      const { page, errors } = await openPage();
      await play(page);
      await waitForPresents(page, after);
      assert.ok(await page.evaluate(() => document.fullscreenElement !== null), 'full screen');
      const at = await page.evaluate(() => [performance.now(), window.tavrenLog.presents.length]);
      await act(page);
      const log = await waitForEnd(page);
      assert.ok(log.presents.length - at[1] <= 1, `${log.presents.length - at[1]} pages more`);
      assert.ok(log.ended[0].at - at[0] <= period + 20, `${log.ended[0].at - at[0]} ms`);
      assert.deepEqual([log.ended[0].status, log.ended[0].escaped], [0, true]);
      assert.equal(await status(page), 'The show was ended by Escape.');
      assert.ok(await page.evaluate(() => document.fullscreenElement === null));
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}

test('where full screen is refused the show plays in the page, and Escape ends it', async () => {
  const { page, errors } = await openPage({ refuseFullScreen: true });
  await play(page);
  await waitForPresents(page, 30);
  assert.ok(await page.evaluate(() => document.fullscreenElement === null));
  await page.keyboard.press('Escape');
  const log = await waitForEnd(page);
  assert.deepEqual(log.hashes.slice(0, 30), expected.slice(0, 30));
  assert.deepEqual([log.ended[0].status, log.ended[0].escaped], [0, true]);
  assert.equal(await status(page), 'The show was ended by Escape.');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a missing tavren2.bmp gives the desktop\'s one-line report, on the page and the console',
     async () => {
  const { page, errors } = await openPage({ missing: 'tavren2.bmp' });
  await play(page);
  const log = await waitForEnd(page);
  assert.equal(log.ended[0].status, 1);
  assert.equal(log.presents.length, 0);
  assert.equal(await status(page), missingReport);
  assert.ok(errors.includes(missingReport), errors.join('\n'));
  await page.close();
});
