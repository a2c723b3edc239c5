// The show's page in a headless browser against the recorder's frames: the front page and its
// still, the checks before Play, every presented page, the pacing, screenshots, the ways the
// show ends and their words, playing again, and a phone. Run by tests/web/run once for each
// engine (TAVREN_WEB_ENGINE: chromium or firefox), through puppeteer-core: Chromium over the
// DevTools protocol, Firefox ESR over WebDriver BiDi.
//
// Where the engines differ, and what the tests hold each to:
// - Full screen: Chromium's headless full screen keeps the page's viewport; Firefox's takes its
//   whole headless screen (1366 x 768 by default). Screenshots in Firefox are of that screen;
//   other sizes are taken with the show in the page (full screen refused).
// - Escape in full screen: Chromium hands the key to the page and leaves full screen; Firefox
//   leaves full screen and keeps the key from the page (neither its down nor its up reaches
//   it), so all the page can say is that the show was ended by leaving full screen. In the
//   page, out of full screen, Escape reaches both.
// - Phones: under mobile emulation Chromium has touch events and a coarse pointer; Firefox
//   takes the size and pixel ratio only. A tap reaches both as a pointer, and neither lets a
//   page turn its headless screen: both refuse the lock to landscape.
// - Clock: Firefox's performance.now() counts whole milliseconds, Chromium's tenths; the
//   show's clock counts whole milliseconds in both, and the pacing is held alike.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { launch } = require('./launch.js');
const { servePage } = require('./page_server.js');

const webDir = process.env.TAVREN_WEB_DIR;
const showRecord = process.env.TAVREN_SHOW_RECORD;
const singleFile = process.env.TAVREN_SINGLE_FILE;  // the page as one file, tools/web's
const serveScript = path.join(__dirname, '../../tools/lib/serve.js');
const show = require('./expected.js');
const kFrames = show.kShowFrames, kFadeFrames = show.kFadeFrames, kShowMs = show.kShowMs;
const kPageW = show.kScreenW, kPageH = show.kScreenH;
const engine = process.env.TAVREN_WEB_ENGINE || 'chromium';
const firefox = engine === 'firefox';
const kStillFrame = 46;  // the front page's still: the first caption at its full weight
const kFirefoxScreen = [1366, 768];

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

let server, address, browser, expected, reports;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-web-'));

// The desktop's one-line report for a folder of art, written as the page's folder names it.
function desktopReport(folder) {
  try {
    execFileSync(showRecord, ['--out', path.join(scratch, 'none'), '--assets', folder],
                 { stdio: 'pipe' });
  } catch (e) {
    return e.stderr.toString().trim().split(folder).join('/tavren');
  }
  assert.fail(`show-record ran with the art of ${folder}`);
}

// The art as the server gives it under a folder of the variant's name: the page at
// /without-tavren2/ finds no caption sheet, the one at /broken-tavren1/ a cut-off background.
const kBroken = 1000;  // bytes of tavren1.bmp left
const variants = {
  'without-tavren2': (name, bytes) => (name === 'tavren2.bmp' ? null : bytes),
  'broken-tavren1': (name, bytes) => (name === 'tavren1.bmp' ? bytes.subarray(0, kBroken) : bytes),
};

before(async () => {
  execFileSync(showRecord, ['--out', path.join(scratch, 'frames')]);
  expected = [];
  for (let i = 0; i < kFrames; ++i)
    expected.push(frameHash(framePath(i)));
  reports = {};
  for (const [variant, change] of Object.entries(variants)) {
    const folder = path.join(scratch, variant);
    fs.mkdirSync(folder);
    for (const name of ['tavren1.bmp', 'tavren2.bmp']) {
      const bytes = change(name, fs.readFileSync(path.join(webDir, name)));
      if (bytes) fs.writeFileSync(path.join(folder, name), bytes);
    }
    reports[variant] = desktopReport(folder);
  }
  assert.match(reports['without-tavren2'], /^Run-time error: .*\/tavren\/tavren2\.bmp/);
  assert.match(reports['broken-tavren1'], /^Run-time error: .*\/tavren\/tavren1\.bmp/);

  ({ server, address } = await servePage(webDir, (where, name, bytes) => {
    const folders = where.slice(1).split('/').slice(0, -1);
    return bytes && folders.length === 1 && variants[folders[0]] ? variants[folders[0]](name, bytes)
                                                                  : bytes;
  }));
  browser = await launch(engine);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page with the debug switch and its console errors, once its check at load is done: Play
// enabled, or a report on the front page. `viewport` as puppeteer's setViewport takes it;
// `folder` one of the variants of the art; `refuseFullScreen` keeps the show in the page; `at`
// another address than the test server's.
async function openPage({ folder = '', width = kPageW, height = kPageH, query = '', refuseFullScreen,
                          viewport = { width, height }, at } = {}) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  if (refuseFullScreen) {
    await page.evaluateOnNewDocument(() => {
      Element.prototype.requestFullscreen = () => Promise.reject(new TypeError('refused'));
    });
  }
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto((at || address + (folder ? folder + '/' : '')) + '?debug' + query);
  await page.waitForFunction(() => window.tavrenLog && window.tavrenLog.checkMs !== undefined,
                             { timeout: 30000 });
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
const playButton = (page) => page.$eval('#play', (e) => [e.textContent, e.disabled]);
const focused = (page) => page.evaluate(() => document.activeElement && document.activeElement.id);
const fullScreen = (page) => page.evaluate(() => document.fullscreenElement !== null);

// The words the page ends with when the viewer ends the show by `how` in full screen.
const endedInFullScreenBy = (how) => ({
  Escape: firefox ? 'The show was ended by leaving full screen.' : 'The show was ended by Escape.',
  'leaving full screen': 'The show was ended by leaving full screen.',
  'a tap': 'The show was ended by a tap.',
})[how];

test('the front page: the show\'s name, its still, what happens, and Play focused', async () => {
  const { page, errors } = await openPage();
  const front = await page.evaluate(() => {
    const still = document.getElementById('still');
    const data = still.getContext('2d').getImageData(0, 0, still.width, still.height).data;
    return { title: document.querySelector('h1').textContent, about: document.getElementById('about').textContent,
             still: [still.width, still.height, window.tavrenLog.hashColours(data)],
             presents: window.tavrenLog.presents.length };
  });
  assert.equal(front.title, 'Tavren');
  assert.deepEqual(front.still, [kPageW, kPageH, expected[kStillFrame]]);
  assert.equal(await page.$eval('#still', (e) => !e.hidden), true);
  for (const words of ['full screen', '32 seconds', 'Escape', 'tap'])
    assert.ok(front.about.includes(words), `"${words}" in "${front.about}"`);
  assert.equal(front.presents, 0);  // the still is no page of a show on the screen
  assert.deepEqual(await playButton(page), ['Play', false]);
  assert.equal(await focused(page), 'play');
  assert.equal(await status(page), '');
  assert.deepEqual(errors, []);
  await page.close();
});

// Whatever would stop the show is found at load, by the show's own loader: the desktop's line
// on the front page and in the console, Play disabled, nothing played.
// The still shows where the art is sound.
for (const [what, options, report, still] of [
  ['a missing tavren2.bmp', { folder: 'without-tavren2' }, () => reports['without-tavren2'], false],
  ['a cut-off tavren1.bmp', { folder: 'broken-tavren1' }, () => reports['broken-tavren1'], false],
  ['an unknown ?scale=', { query: '&scale=blurry' },
   () => '?scale= takes sharp, integer or nearest', true],
]) {
  test(`${what} is reported on the front page before Play, and Play is disabled`, async () => {
    const { page, errors } = await openPage(options);
    assert.equal(await page.$eval('#still', (e) => !e.hidden), still);
    assert.equal(await status(page), report());
    // Chromium also notes the 404 of a missing file in the console, as its own error.
    assert.deepEqual(errors.filter((e) => !e.startsWith('Failed to load resource: ')), [report()]);
    assert.deepEqual(await playButton(page), ['Play', true]);
    await page.click('#play');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(await page.evaluate(() => [window.tavrenLog.presents.length,
                                                 window.tavrenLog.ended.length]), [0, 0]);
    assert.equal(await fullScreen(page), false);
    await page.close();
  });
}

test('a full run: every page equals the recorder\'s, paced, whole, ending by itself; then again',
     async (t) => {
  const { page, errors } = await openPage();
  await play(page);
  const log = await waitForEnd(page);
  // Figures for the record, not checked: they depend on the machine.
  // save-video.js and the maker are left out: they are loaded only when Save video is pressed
  // or a show is made.
  const onDemand = ['save-video.js', 'tavren-maker.js', 'tavren-maker.wasm'];
  const bytes = fs.readdirSync(webDir).filter((f) => !f.endsWith('.bmp') && !onDemand.includes(f))
    .reduce((sum, f) => sum + fs.statSync(path.join(webDir, f)).size, 0);
  t.diagnostic(`${engine}: first page ${(log.presents[0] - log.clicked).toFixed(1)} ms after ` +
               `the click; the check and still at load ${log.checkMs.toFixed(1)} ms; ` +
               `the page's files without the bitmaps ${bytes} bytes`);
  const gaps = spacing(log.presents);
  const fades = [...gaps.slice(0, kFadeFrames - 1), ...gaps.slice(kFrames - kFadeFrames)];
  const captions = gaps.slice(kFadeFrames, kFrames - kFadeFrames);
  t.diagnostic(`${engine}: median spacing: fades ${median(fades).toFixed(2)} ms, ` +
               `captions ${median(captions).toFixed(2)} ms`);
  assert.equal(log.hashes.length, kFrames);
  for (let i = 0; i < kFrames; ++i) assert.equal(log.hashes[i], expected[i], `page ${i}`);
  assert.ok(Math.abs(median(fades) - 201) <= 2, `fade spacing ${median(fades)} ms`);
  assert.ok(Math.abs(median(captions) - 51) <= 2, `caption spacing ${median(captions)} ms`);
  assert.ok(log.ended[0].at - log.clicked >= kShowMs, `${log.ended[0].at - log.clicked} ms`);
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, null]);
  assert.equal(await status(page), 'The show has ended.');
  assert.deepEqual(await playButton(page), ['Play again', false]);
  assert.equal(await focused(page), 'play');
  assert.equal(await fullScreen(page), false);
  assert.deepEqual(errors, []);

  await page.click('#play');
  await waitForPresents(page, kFrames + 30);
  await page.keyboard.press('Escape');
  const again = await waitForEnd(page, 2);
  assert.deepEqual(again.hashes.slice(kFrames, kFrames + 30), expected.slice(0, 30));
  assert.equal(await status(page), endedInFullScreenBy('Escape'));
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
// the recorder's frame placed and enlarged, exactly. Each is taken in full screen where the
// engine's full screen is of that size (in Chromium every size, in Firefox its headless
// screen), and in the page otherwise. Nearest and sharp between multiples are checked against
// the desktop's pictures in the screen tests, as browsers filter in their own way.
for (const [held, query, width, height, x, y, multiple] of [
  [10, '', kPageW, kPageH, 0, 0, 1],
  [60, '', kPageW, kPageH, 0, 0, 1],
  [60, '', 1280, 960, 0, 0, 2],
  [60, '&scale=integer', 1366, 768, 363, 144, 1],
  [60, '&scale=integer', 1920, 1080, 320, 60, 2],
]) {
  const what = held < kFadeFrames ? 'a fade frame' : 'a caption frame';
  const inFullScreen = !firefox || (width === kFirefoxScreen[0] && height === kFirefoxScreen[1]);
  test(`a screenshot at ${width} x ${height}${query ? ' with ?' + query.slice(1) : ''} ` +
       `${inFullScreen ? 'in full screen' : 'in the page'} of ${what} is the recorder's frame ` +
       `at ${multiple} x, placed`, async () => {
    const { page } = await openPage({ width, height, query, refuseFullScreen: !inFullScreen });
    await play(page, held);
    await page.waitForFunction(() => window.tavrenLog.release, { timeout: 60000 });
    assert.equal(await fullScreen(page), inFullScreen);
    const heldAt = await page.evaluate(() => window.tavrenLog.heldAt);
    if (what === 'a caption frame' && width === kPageW && !firefox && process.env.TAVREN_WEB_SCREENSHOT)
      await page.screenshot({ path: process.env.TAVREN_WEB_SCREENSHOT });
    assert.deepEqual(await screenshotHash(page),
                     [width, height, frameHash(framePath(heldAt - 1), width, height, x, y, multiple)]);
    await page.close();
  });
}

// The size of the full screen, the difference the screenshots above are taken around.
test(`${engine}'s full screen is ${firefox ? 'its headless screen' : 'the viewport'}`, async () => {
  const { page } = await openPage({ width: 800, height: 600 });
  await play(page);
  await waitForPresents(page, 2);
  assert.equal(await fullScreen(page), true);
  const sizes = await page.evaluate(() => [[innerWidth, innerHeight], [screen.width, screen.height]]);
  assert.deepEqual(sizes[0], firefox ? kFirefoxScreen : [800, 600]);
  assert.deepEqual(sizes[0], sizes[1]);
  await page.keyboard.press('Escape');
  await waitForEnd(page);
  await page.close();
});

// Each way of ending the show early, during the fade and during the captions, in its own words.
const endings = {
  Escape: (page) => page.keyboard.press('Escape'),
  'leaving full screen': (page) => page.evaluate(() => document.exitFullscreen()),
  'a tap': (page) => page.mouse.click(320, 240),
};
for (const [how, act] of Object.entries(endings)) {
  for (const [phase, after, period] of [['the fade', 5, 201], ['the captions', 40, 51]]) {
    test(`${how} during ${phase} ends the show within a frame`, async () => {
      const { page, errors } = await openPage();
      await play(page);
      await waitForPresents(page, after);
      assert.ok(await fullScreen(page), 'full screen');
      const before = await page.evaluate(() => window.tavrenLog.presents.length);
      await act(page);
      const log = await waitForEnd(page);
      // Counted from when the page heard it: the driver takes its own time to get it there.
      assert.ok(log.presents.length - before <= 1, `${log.presents.length - before} pages more`);
      assert.ok(log.ended[0].at - log.latchedAt <= period + 20,
                `${log.ended[0].at - log.latchedAt} ms`);
      assert.equal(log.ended[0].status, 0);
      assert.equal(await status(page), endedInFullScreenBy(how));
      assert.equal(await fullScreen(page), false);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}

test('where full screen is refused the show plays in the page, and Escape ends it', async () => {
  const { page, errors } = await openPage({ refuseFullScreen: true });
  await play(page);
  await waitForPresents(page, 30);
  assert.equal(await fullScreen(page), false);
  await page.keyboard.press('Escape');
  const log = await waitForEnd(page);
  assert.deepEqual(log.hashes.slice(0, 30), expected.slice(0, 30));
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, 'Escape']);
  assert.equal(await status(page), 'The show was ended by Escape.');
  assert.deepEqual(errors, []);
  await page.close();
});

// A phone held upright: the page asks for landscape once in full screen; the headless browsers
// refuse (as a desktop browser does), the show plays on, and a tap ends it in its own words.
test('on a phone the page asks for landscape, plays on when refused, and a tap ends it',
     async () => {
  const { page, errors } = await openPage({
    viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 },
  });
  await page.evaluate(() => {
    const lock = screen.orientation.lock.bind(screen.orientation);
    window.locks = [];
    screen.orientation.lock = (to) => {
      window.locks.push([to, document.fullscreenElement !== null]);
      return lock(to);
    };
  });
  assert.equal(await page.evaluate(() => 'ontouchstart' in window), !firefox);
  await page.tap('#play');
  await waitForPresents(page, 40);
  const asked = await page.evaluate(() => [window.locks, window.tavrenLog.landscape]);
  assert.deepEqual(asked[0], [['landscape', true]]);
  assert.match(asked[1], /^refused: /);
  assert.ok(await fullScreen(page), 'full screen');
  await page.touchscreen.tap(100, 100);
  const log = await waitForEnd(page);
  assert.deepEqual(log.hashes.slice(0, 40), expected.slice(0, 40));
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, 'a tap']);
  assert.equal(await status(page), 'The show was ended by a tap.');
  assert.deepEqual(errors, []);
  await page.close();
});

// The whole show played to its end in `page`: every page the recorder's, ending by itself.
async function playWhole(page, errors) {
  await play(page);
  const log = await waitForEnd(page);
  assert.equal(log.hashes.length, kFrames);
  for (let i = 0; i < kFrames; ++i) assert.equal(log.hashes[i], expected[i], `page ${i}`);
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, null]);
  assert.equal(await status(page), 'The show has ended.');
  assert.deepEqual(errors, []);
}

test('the single file plays from disk (file://), every page the recorder\'s', async (t) => {
  t.diagnostic(`${engine}: the single file ${fs.statSync(singleFile).size} bytes`);
  const { page, errors } = await openPage({ at: pathToFileURL(singleFile).href });
  assert.deepEqual(await playButton(page), ['Play', false]);
  assert.equal(await page.$eval('#still', (e) => !e.hidden), true);
  await playWhole(page, errors);
  await page.close();
});

test('the ordinary page opened from disk says to use tools/web or the single file', async () => {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(path.join(webDir, 'index.html')).href);
  await page.waitForFunction(() => document.getElementById('status').textContent !== 'Loading…');
  assert.match(await status(page), /^Opened from disk, this page cannot load the show\. .*tools\/web.*tools\/web --single-file FILE\.html/);
  assert.deepEqual(await playButton(page), ['Play', true]);
  await page.close();
});

// tools/web's own server, which the test stops once the page has been there once.
function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn('node', [serveScript, webDir, '0', '127.0.0.1'],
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

test('after one visit the page plays the whole show with its server stopped' +
     (firefox ? '' : ', and Chromium finds it installable'), async () => {
  const { child, at } = await startServer();
  let stopped = false;
  try {
    const { page, errors } = await openPage({ at });
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
    if (!firefox) {
      const session = await page.createCDPSession();
      const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, []);
      await session.detach();
    }
    await new Promise((resolve) => { child.once('exit', resolve); child.kill(); });
    stopped = true;
    await page.reload();
    await page.waitForFunction(() => window.tavrenLog && window.tavrenLog.checkMs !== undefined,
                               { timeout: 30000 });
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await playWhole(page, errors);
    await page.close();
  } finally {
    if (!stopped) child.kill();
  }
});
