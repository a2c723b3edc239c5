// The show's page in a headless browser against the recorder's frames: the front page and its
// still, the checks before Play, screenshots of held pages, the full screen's size, the show in
// the page where full screen is refused, and a phone. The pacing and the endings are
// timing_test.js's, the single file single_file_test.js's, the page kept offline
// offline_test.js's. Run by web/tests/run once for each engine (TAVREN_WEB_ENGINE: chromium or
// firefox), through puppeteer-core: Chromium over the DevTools protocol, Firefox ESR over
// WebDriver BiDi.
//
// Where the engines differ, and what the tests hold each to:
// - Full screen: Chromium's headless full screen keeps the page's viewport; Firefox's takes its
//   whole headless screen (1366 x 768 by default). Screenshots in Firefox are of that screen;
//   other sizes are taken with the show in the page (full screen refused).
// - Escape in full screen: Chromium hands the key to the page and leaves full screen; Firefox
//   leaves full screen and keeps the key from the page (neither its down nor its up reaches
//   it), so there the show plays on in the page, where a second Escape reaches it. In the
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
const { execFileSync } = require('node:child_process');
const shown = require('./show_page.js');
const { engine, firefox, kPageW, kPageH, expected, openPage, play, waitForPresents, waitForEnd,
        status, playButton, focused, fullScreen } = shown;
const { frameHash, screenshotHash } = shown;
const show = shown.show;
const kFadeFrames = show.kFadeFrames;
const kStillFrame = shown.kStillFrame;
const kFirefoxScreen = [1366, 768];
const webDir = process.env.TAVREN_WEB_DIR;
const showRecord = process.env.TAVREN_SHOW_RECORD;

let reports;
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
  await shown.start((where, name, bytes) => {
    const folders = where.slice(1).split('/').slice(0, -1);
    return bytes && folders.length === 1 && variants[folders[0]] ? variants[folders[0]](name, bytes)
                                                                  : bytes;
  });
});

after(async () => {
  await shown.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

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
  assert.deepEqual(front.still, [kPageW, kPageH, expected()[kStillFrame]]);
  assert.equal(await page.$eval('#still', (e) => !e.hidden), true);
  for (const words of ['full screen', '32 seconds', 'Space', 'Escape', 'tap'])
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
    // Held there, the page drawn as it is: no need to wait for it in real time.
    await play(page, { holdAfter: held, instant: true });
    await page.waitForFunction(() => window.tavrenLog.release, { timeout: 60000 });
    assert.equal(await fullScreen(page), inFullScreen);
    const heldAt = await page.evaluate(() => window.tavrenLog.heldAt);
    if (what === 'a caption frame' && width === kPageW && !firefox && process.env.TAVREN_WEB_SCREENSHOT)
      await page.screenshot({ path: process.env.TAVREN_WEB_SCREENSHOT });
    assert.deepEqual(await screenshotHash(page),
                     [width, height, frameHash(heldAt - 1, width, height, x, y, multiple)]);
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
  await shown.pressEscape(page);
  await waitForEnd(page);
  await page.close();
});

test('where full screen is refused the show plays in the page, and Escape ends it', async () => {
  const { page, errors } = await openPage({ refuseFullScreen: true });
  await play(page);
  await waitForPresents(page, 30);
  assert.equal(await fullScreen(page), false);
  await page.keyboard.press('Escape');
  const log = await waitForEnd(page);
  assert.deepEqual(log.hashes.slice(0, 30), expected().slice(0, 30));
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, 'Escape']);
  assert.equal(await status(page), 'The show was ended by Escape.');
  assert.deepEqual(errors, []);
  await page.close();
});

// A phone held upright: the page asks for landscape once in full screen; the headless browsers
// refuse (as a desktop browser does), and the show plays on. A tap brings up the controls, and
// the show plays on; a tap on End ends it, in its own words.
test('on a phone the page asks for landscape, plays on when refused; a tap shows the ' +
     'controls, and End ends it', async () => {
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
  await page.waitForFunction(() =>
    getComputedStyle(document.getElementById('controls')).visibility === 'visible');
  const tapped = await page.evaluate(() => window.tavrenLog.presents.length);
  await waitForPresents(page, tapped + 10);
  assert.equal(await page.evaluate(() => window.tavrenLog.ended.length), 0, 'plays on');
  await page.tap('#end');
  const log = await waitForEnd(page);
  assert.deepEqual(log.hashes.slice(0, 40), expected().slice(0, 40));
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, 'End']);
  assert.equal(await status(page), 'The show was ended by its End control.');
  assert.deepEqual(errors, []);
  await page.close();
});
