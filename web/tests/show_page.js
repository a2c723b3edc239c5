// What the page's tests of the show share: the engine they run in, the recorder's frames that
// web/tests/run's setup wrote (TAVREN_FRAMES) and their hashes (`node show_page.js` writes them), a browser and a server of the
// page, a page opened under the debug switch, and the show played and awaited in it.
//   const shown = require('./show_page.js');
//   await shown.start(change);   // the server's `change`, as page_server.js takes it
//   const { page, errors } = await shown.openPage({ width, height, query, ... });
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { launch } = require('./launch.js');
const { servePage } = require('./page_server.js');
const show = require('./expected.js');

const engine = process.env.TAVREN_WEB_ENGINE || 'chromium';
const firefox = engine === 'firefox';
const kFrames = show.kShowFrames;
const kPageW = show.kScreenW, kPageH = show.kScreenH;
const frames = process.env.TAVREN_FRAMES;

// FNV-1a over red, green and blue of each pixel, top row first: the page's own hash.
function hashColours(rgba) {
  let h = 0x811c9dc5;
  for (let i = 0; i < rgba.length; i += 4)
    for (let c = 0; c < 3; ++c) h = Math.imul(h ^ rgba[i + c], 16777619);
  return (h >>> 0).toString(16).padStart(8, '0');
}

// A bitmap of 24 or 32 bits a pixel, either row order, as RGBA top row first.
function readBitmap(file) {
  const bmp = fs.readFileSync(file);
  const offset = bmp.readUInt32LE(10), w = bmp.readInt32LE(18), rows = bmp.readInt32LE(22);
  const bytes = bmp.readUInt16LE(28) / 8, h = Math.abs(rows);
  const stride = Math.ceil((w * bytes) / 4) * 4, rgba = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; ++y)
    for (let x = 0; x < w; ++x) {
      const s = offset + (rows > 0 ? h - 1 - y : y) * stride + x * bytes, t = (y * w + x) * 4;
      rgba[t] = bmp[s + 2]; rgba[t + 1] = bmp[s + 1]; rgba[t + 2] = bmp[s]; rgba[t + 3] = 255;
    }
  return { w, h, rgba };
}

// The recorder's file of frame `i` in `folder` (the setup's frames by default).
const framePath = (i, folder = frames) =>
  path.join(folder, `frame-${String(i).padStart(3, '0')}.bmp`);
// The front page's still: the first caption at its full weight.
const kStillFrame = show.kFadeFrames + 20;

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[v.length >> 1];
}

// A recorder frame as the page's hash; or, as a screen of width x height shows it with the page
// at (x, y), enlarged `multiple` times by nearest pixels, black around it.
function frameHash(i, width = kPageW, height = kPageH, x = 0, y = 0, multiple = 1) {
  const page = readBitmap(framePath(i));
  if (width === page.w && height === page.h && multiple === 1) return hashColours(page.rgba);
  const rgba = new Uint8Array(width * height * 4);
  for (let sy = 0; sy < height; ++sy)
    for (let sx = 0; sx < width; ++sx) {
      const px = Math.floor((sx - x) / multiple), py = Math.floor((sy - y) / multiple);
      if (px < 0 || py < 0 || px >= page.w || py >= page.h) continue;
      const s = (py * page.w + px) * 4, t = (sy * width + sx) * 4;
      rgba[t] = page.rgba[s]; rgba[t + 1] = page.rgba[s + 1]; rgba[t + 2] = page.rgba[s + 2];
    }
  return hashColours(rgba);
}

// The hashes of the first `count` frames of a folder of show-record --out.
function recordedHashes(folder = frames, count = kFrames) {
  const hashes = [];
  for (let i = 0; i < count; ++i) hashes.push(hashColours(readBitmap(framePath(i, folder)).rgba));
  return hashes;
}

// The recorder's hash of every frame of the shipped show: worked out once, by web/tests/run's
// setup, which runs this file as a program to write them beside the frames.
const hashesFile = () => path.join(frames, 'hashes.json');
let expectedHashes = null;
const expected = () =>
  expectedHashes || (expectedHashes = JSON.parse(fs.readFileSync(hashesFile(), 'utf8')));
if (require.main === module) fs.writeFileSync(hashesFile(), JSON.stringify(recordedHashes()));

const session = { browser: null, server: null, address: null };

async function start(change) {
  ({ server: session.server, address: session.address } =
    await servePage(process.env.TAVREN_WEB_DIR, change));
  session.browser = await launch(engine);
  return session;
}

// tools/web's own server of the built page, in a process of its own that a test can stop (the
// page kept offline): { child, at }, `at` its address.
function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn('node', [path.join(__dirname, '../server/serve.js'),
                                 process.env.TAVREN_WEB_DIR, '0', '127.0.0.1'],
                        { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const found = out.match(/^The show: (http:\S+)\n/);
      if (found) resolve({ child, at: found[1] });
    });
    child.on('exit', (code) => reject(new Error(`the server exited: ${code}`)));
  });
}

// What the page says of its errors, as it says them: its console's errors and what it throws.
function watchErrors(page) {
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  return errors;
}

async function stop() {
  if (session.browser) await session.browser.close();
  if (session.server) session.server.close();
}

// A page with the debug switch and its console errors, once its check at load is done: Play
// enabled, or a report on the front page. `viewport` as puppeteer's setViewport takes it;
// `folder` one of the server's variants of the art; `refuseFullScreen` keeps the show in the
// page; `at` another address than the test server's.
async function openPage({ folder = '', width = kPageW, height = kPageH, query = '', refuseFullScreen,
                          viewport = { width, height }, at } = {}) {
  const page = await session.browser.newPage();
  await page.setViewport(viewport);
  if (refuseFullScreen) {
    await page.evaluateOnNewDocument(() => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
    });
  }
  const errors = watchErrors(page);
  await page.goto((at || session.address + (folder ? folder + '/' : '')) + '?debug' + query);
  await loaded(page);
  return { page, errors };
}

const loaded = (page) => page.waitForFunction(
  () => window.tavrenLog && window.tavrenLog.checkMs !== undefined, { timeout: 30000 });

// Presses Play; the show holds after its `holdAfter`-th page when that is given, and runs on a
// clock that never waits when `instant`: every page drawn through the same present, without the
// half minute of waiting between them, for the tests of what is drawn rather than when.
async function play(page, { holdAfter = 0, instant = false } = {}) {
  await page.evaluate((n, fast) => {
    window.tavrenLog.holdAfter = n;
    window.tavrenLog.instant = fast;
  }, holdAfter, instant);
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
const playButton = (page) => page.$eval('#play', (e) => [e.textContent, e.disabled]);
// The id of the element that holds the focus once the page has left full screen and the focus
// has stayed put for 250 ms (5 s at the most): leaving full screen moves the focus, and the
// page puts it back when told of the change, which a busy machine can tell late.
const focused = (page) => page.evaluate(() => new Promise((resolve) => {
  const id = () => (document.activeElement && document.activeElement.id) || '';
  const until = performance.now() + 5000;
  let seen = id(), since = performance.now();
  const look = () => {
    const now = performance.now();
    if (id() !== seen || document.fullscreenElement) {
      seen = id();
      since = now;
    }
    if (now - since >= 250 || now > until) resolve(seen);
    else setTimeout(look, 20);
  };
  look();
}));
const fullScreen = (page) => page.evaluate(() => document.fullscreenElement !== null);

// Escape, pressed as a viewer ends the show with it. In full screen Firefox keeps the key for
// itself and leaves full screen, and the show plays on in the page: there a second Escape,
// which reaches the page, ends it. `before`, when given, runs just before the press that ends.
async function pressEscape(page, before) {
  if (firefox && await fullScreen(page)) {
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 10000 });
  }
  if (before) await before();
  await page.keyboard.press('Escape');
}

// Brings up the show's controls as a viewer does, the pointer moving over the show, and
// presses the control `selector`; `before`, when given, runs just before the press.
async function pressControl(page, selector, before) {
  await page.mouse.move(300, 200);
  await page.mouse.move(320, 240);
  await page.waitForFunction(() =>
    getComputedStyle(document.getElementById('controls')).visibility === 'visible',
  { timeout: 10000 });
  if (before) await before();
  await page.click(selector);
}

// The screen as the viewer sees it, decoded by the browser from its screenshot and hashed by
// the page's own hash, which the full run holds to the recorder's frames: [width, height, hash].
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

// axe-core's violations on the page as it stands, each as its rule and the elements it names.
async function violations(page) {
  // Evaluated rather than added as a script tag, which the page's content policy refuses.
  await page.evaluate(fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8'));
  return page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target).join(', ')}`);
  });
}

// Every page the log holds as drawn, each the recorder's frame of the index it was drawn as,
// however the show got there (a pause, a step).
function assertPagesRecorders(log) {
  assert.equal(log.pages.length, log.hashes.length);
  for (let i = 0; i < log.pages.length; ++i)
    assert.equal(log.hashes[i], expected()[log.pages[i]], `the ${i}-th page drawn, ${log.pages[i]}`);
}

function assertSameHashes(actual, wanted) {
  assert.equal(actual.length, wanted.length);
  for (let i = 0; i < wanted.length; ++i) assert.equal(actual[i], wanted[i], `page ${i}`);
}

// The whole show played to its end in `page` on the clock that never waits: every page the
// recorder's, each the time after the one before that the show's own clock gives it, and the
// show ending by itself. Returns the log.
async function playWhole(page, errors) {
  await play(page, { instant: true });
  const log = await waitForEnd(page);
  assertSameHashes(log.hashes, expected());
  // On a clock that never waits a frame lasts its period and the first reading past it.
  const gaps = log.presents.slice(1).map((t, i) => t - log.presents[i]);
  const isCaption = (i) => i >= show.kFadeFrames && i < show.kFadeFrames + show.kCaptionFrames;
  for (let i = 0; i < gaps.length; ++i)
    assert.equal(gaps[i], isCaption(i) ? show.kCaptionFrameMs : show.kFadeFrameMs,
                 `the time page ${i} is shown`);
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, null]);
  assert.equal(await status(page), 'The show has ended.');
  assert.deepEqual(errors, []);
  return log;
}

// The contrast of the text of `selector` in `page` against what is behind it, as WCAG counts it
// (1 to 21): the element's colour, its alpha laid over the first background behind it that is
// not transparent (the element's own or an ancestor's, each laid over the next), black at the
// end, the page's own.
function contrast(page, selector) {
  return page.$eval(selector, (element) => {
    const rgba = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return [r, g, b, a];
    };
    const over = (top, under) => top.slice(0, 3).map((c, i) => c * top[3] + under[i] * (1 - top[3]))
      .concat(1);
    const layers = [];
    for (let e = element; e; e = e.parentElement) layers.push(rgba(getComputedStyle(e).backgroundColor));
    const behind = layers.reduceRight((under, layer) => over(layer, under), [0, 0, 0, 1]);
    const text = over(rgba(getComputedStyle(element).color), behind);
    const luminance = (c) => c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    }).reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
    const [light, dark] = [luminance(text), luminance(behind)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  });
}

// Presses `button` and waits for what it puts in place (or refuses), and for its keeping.
async function press(page, button) {
  const before = await page.evaluate(() => window.tavrenLog.own.length);
  await page.click(button);
  await page.waitForFunction((n) => {
    const own = window.tavrenLog.own;
    return own.length > n && own[own.length - 1].kept !== null;
  }, { timeout: 30000 }, before);
  return page.evaluate(() => window.tavrenLog.own[window.tavrenLog.own.length - 1]);
}

module.exports = {
  contrast, engine, firefox, kFrames, kPageW, kPageH, kStillFrame, show, frames, hashColours, readBitmap,
  framePath, median, frameHash,
  recordedHashes, expected, session, start, startServer, stop, openPage, loaded, play, waitForPresents,
  waitForEnd, status, playButton, focused, fullScreen, pressEscape, pressControl, assertSameHashes,
  playWhole, screenshotHash, violations, assertPagesRecorders, watchErrors, press,
};
