// The page as a player, in a headless browser: pausing and going on (Space, K, the Pause
// control, the Media Session's), the time, steps from caption to caption and to the start (the
// page drawn after each the recorder's page of that index, the live region and the transcript
// following), full screen left and taken again with the show playing on, a click that shows
// the controls and leaves the show playing, a hidden tab pausing the show, Escape and End ending
// it, and axe-core with the controls shown. Each step's time, from the key to the page drawn,
// is printed (medians and the longest), not held to a bound: it is the machine's. Run by
// tests/web/run once for each engine; show_test.js says where the engines differ.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const shown = require('./show_page.js');
const { engine, firefox, expected, openPage, play, waitForPresents, waitForEnd, status,
        fullScreen, screenshotHash, violations, assertPagesRecorders, median, pressControl,
        pressEscape } = shown;
const show = shown.show;

const kLines = fs.readFileSync(path.join(__dirname, '..', '..', 'assets', 'captions.txt'), 'utf8')
  .replace(/\n$/, '').split('\n');
// The first page in which caption `band` shows (its weight 1), and the pages a step goes to.
const captionStart = (band) => show.kFadeFrames + 42 * (band - 1) + 1;
const kStops = [0, ...kLines.map((line, i) => captionStart(i + 1))];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The show's time at the start of page `i`, as the recorder times its frames.
const pageMs = (i) => i < show.kFadeFrames ? i * show.kFadeFrameMs
  : show.kFadeFrames * show.kFadeFrameMs + (i - show.kFadeFrames) * show.kCaptionFrameMs;

before(() => shown.start());
after(() => shown.stop());

// What the viewer has in front of them: the page drawn last, its hash, the show's time (in ms and
// as the controls say it), whether it is paused, and the caption's words.
const held = (page) => page.evaluate(() => {
  const log = window.tavrenLog;
  return { page: log.pages[log.pages.length - 1], hash: log.hashes[log.hashes.length - 1],
           presents: log.presents.length, ms: log.showTime(), paused: log.paused(),
           time: document.getElementById('time').textContent,
           region: document.getElementById('caption-now').textContent,
           marked: [...document.querySelectorAll('#transcript-lines li[aria-current]')]
             .map((e) => e.textContent) };
});
const log = (page) => page.evaluate(() => window.tavrenLog);
const waitFor = (page, fn, arg) => page.waitForFunction(fn, { timeout: 30000 }, arg);
const waitForPaused = (page, paused) =>
  waitFor(page, (p) => window.tavrenLog.paused() === p, paused);
// Waits until `n` steps have been taken, the last one's page drawn.
const waitForSteps = (page, n) => waitFor(page, (k) => window.tavrenLog.steps.length >= k, n);
const controlsShown = (page) => waitFor(page, () =>
  getComputedStyle(document.getElementById('controls')).visibility === 'visible');

// The ways to pause and to go on, each one press; the Media Session's are the handlers the page
// gave the browser, called as the browser calls them.
const pausers = {
  Space: { pause: (page) => page.keyboard.press(' '), resume: (page) => page.keyboard.press(' ') },
  K: { pause: (page) => page.keyboard.press('k'), resume: (page) => page.keyboard.press('k') },
  'the Pause control': { pause: (page) => pressControl(page, '#pause'),
                         resume: (page) => pressControl(page, '#pause') },
  'the Media Session': {
    pause: (page) => page.evaluate(() => window.mediaHandlers.pause()),
    resume: (page) => page.evaluate(() => window.mediaHandlers.play()),
  },
};
for (const [how, { pause, resume }] of Object.entries(pausers)) {
  test(`${how} pauses the show, which holds its picture, words and time, and goes on`, async () => {
    const { page, errors } = await openPage({ refuseFullScreen: true });
    await page.evaluate(() => {
      window.mediaHandlers = {};
      const session = navigator.mediaSession;
      const set = session.setActionHandler.bind(session);
      session.setActionHandler = (action, handler) => {
        window.mediaHandlers[action] = handler;
        set(action, handler);
      };
    });
    // The Media Session's handlers are given as the page loads: load it again, with the wrap.
    if (how === 'the Media Session') {
      await page.evaluateOnNewDocument(() => {
        window.mediaHandlers = {};
        const session = navigator.mediaSession;
        const set = session.setActionHandler.bind(session);
        session.setActionHandler = (action, handler) => {
          window.mediaHandlers[action] = handler;
          set(action, handler);
        };
      });
      await page.reload();
      await shown.loaded(page);
      assert.deepEqual(await page.evaluate(() => Object.keys(window.mediaHandlers).sort()),
                       ['pause', 'play']);
    }
    await play(page);
    await waitForPresents(page, 40);  // in the first caption
    await pause(page);
    await waitForPaused(page, true);
    await sleep(500);  // a page on its way is drawn, the controls come into sight
    const first = await held(page), before = await screenshotHash(page);
    await sleep(2000);
    const second = await held(page), after = await screenshotHash(page);
    assert.deepEqual(after, before, 'two pictures 2 s apart');
    assert.deepEqual(second, first);
    assert.equal(first.paused, true);
    assert.equal(await page.$eval('#pause', (e) => e.textContent), 'Play');
    await controlsShown(page);
    assert.match(first.time, /^0:0[2-9] \/ 0:32$/);
    assert.equal(first.region, kLines[0]);
    assert.deepEqual(first.marked, [kLines[0]]);
    await resume(page);
    await waitForPaused(page, false);
    await waitForPresents(page, first.presents + 20);
    const going = await held(page);
    assert.ok(going.ms > first.ms, `${going.ms} ms after ${first.ms} ms`);
    assert.equal(going.page, first.page + going.presents - first.presents, 'no page left out');
    assert.equal(await page.$eval('#pause', (e) => e.textContent), 'Pause');
    await page.keyboard.press('Escape');
    const ended = await waitForEnd(page);
    assertPagesRecorders(ended);
    assert.deepEqual([ended.ended[0].status, ended.ended[0].how], [0, 'Escape']);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// Each step and where it goes from where: the page then drawn, its words and the transcript's
// mark. Paused, so that the page stays to be looked at; ← just after a step goes on back.
test('→ goes to the next caption\'s first page, ← back, Home to the start, each page the ' +
     'recorder\'s, the words following', async (t) => {
  const { page, errors } = await openPage({ refuseFullScreen: true });
  await play(page);
  await waitForPresents(page, 3);
  await page.keyboard.press(' ');
  await waitForPaused(page, true);
  let steps = 0;
  const step = async (key, to) => {
    await page.keyboard.press(key);
    await waitForSteps(page, ++steps);
    const now = await held(page);
    const band = kStops.indexOf(to);
    assert.deepEqual([now.page, now.hash, now.paused], [to, expected()[to], true], `${key} to ${to}`);
    // The show's time there is the recorder's, and it stands still.
    assert.deepEqual([now.ms, (await log(page)).steps[steps - 1].at], [pageMs(to), pageMs(to)]);
    assert.equal(now.region, band > 0 ? kLines[band - 1] : '');
    assert.deepEqual(now.marked, band > 0 ? [kLines[band - 1]] : []);
    return now;
  };
  // From the fade in to the first caption, and on through every caption to the last.
  for (let band = 1; band <= kLines.length; ++band) await step('ArrowRight', captionStart(band));
  // Past the last caption there is no next one: the show stays where it is.
  await page.keyboard.press('ArrowRight');
  await sleep(300);
  assert.equal((await held(page)).page, captionStart(kLines.length));
  // Back at once: each time to the caption before, to the start.
  for (let band = kLines.length - 1; band >= 1; --band) await step('ArrowLeft', captionStart(band));
  await step('ArrowLeft', 0);
  await step('ArrowRight', captionStart(1));
  // Playing, a second into the third caption: ← goes to its start, and the show goes on.
  await step('ArrowRight', captionStart(2));
  await step('ArrowRight', captionStart(3));
  await page.keyboard.press(' ');
  await waitForPresents(page, (await held(page)).presents + 25);
  await page.keyboard.press('ArrowLeft');
  await waitForSteps(page, ++steps);
  // It plays on from there: the page shown may be a later one by now.
  const back = await held(page), { to, at } = (await log(page)).steps[steps - 1];
  assert.deepEqual([to, back.region, back.paused], [captionStart(3), kLines[2], false]);
  assert.ok(Math.abs(at - pageMs(captionStart(3))) < 2, `the show's time there ${at} ms`);
  await page.keyboard.press('Home');
  await waitForSteps(page, ++steps);
  const home = await held(page), last = (await log(page)).steps[steps - 1];
  assert.deepEqual([last.to, home.region], [0, '']);
  assert.ok(last.at < 2, `the show's time at its start ${last.at} ms`);
  await waitForPresents(page, home.presents + 5);
  await page.keyboard.press('Escape');
  const ended = await waitForEnd(page);
  assertPagesRecorders(ended);
  assert.deepEqual(ended.steps.map((s) => s.to).slice(0, 3), kStops.slice(1, 4));
  const ms = ended.steps.map((s) => s.ms);
  t.diagnostic(`${engine}: a step, from the key to its page drawn: median ` +
               `${median(ms).toFixed(1)} ms, longest ${Math.max(...ms).toFixed(1)} ms, over ` +
               `${ms.length} steps`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a click shows the controls for a few seconds and leaves the show playing', async () => {
  const { page, errors } = await openPage();
  await play(page);
  await waitForPresents(page, 10);
  const controls = () => page.$eval('#controls', (e) => getComputedStyle(e).visibility);
  assert.equal(await controls(), 'hidden');
  const before = await held(page);
  await page.mouse.click(320, 240);
  await waitFor(page, () => getComputedStyle(document.getElementById('controls')).visibility ===
                            'visible');
  await waitForPresents(page, before.presents + 15);
  assert.equal((await log(page)).ended.length, 0);
  assert.ok(await fullScreen(page), 'still full screen');
  await waitFor(page, () => getComputedStyle(document.getElementById('controls')).visibility ===
                            'hidden');
  assert.equal((await held(page)).paused, false);
  await page.keyboard.press('Escape');
  const ended = await waitForEnd(page);
  assertPagesRecorders(ended);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a tab out of sight for 3 s pauses the show, which goes on where it was', async () => {
  const { page, errors } = await openPage({ refuseFullScreen: true });
  await play(page);
  await waitForPresents(page, 30);
  const other = await shown.session.browser.newPage();
  await other.bringToFront();
  await waitFor(page, () => document.hidden);
  const hidden = await held(page);
  await sleep(3000);
  await page.bringToFront();
  await waitFor(page, () => !document.hidden);
  const seen = await held(page);
  assert.equal(hidden.paused, true);
  assert.ok(Math.abs(seen.ms - hidden.ms) <= 500, `${hidden.ms} ms, then ${seen.ms} ms`);
  await waitForPresents(page, seen.presents + 10);
  assert.equal((await held(page)).paused, false);
  await other.close();
  await page.keyboard.press('Escape');
  assertPagesRecorders(await waitForEnd(page));
  assert.deepEqual(errors, []);
  await page.close();
});

test('F leaves full screen and takes it again, the show playing on', async () => {
  const { page, errors } = await openPage();
  await play(page);
  await waitForPresents(page, 10);
  assert.ok(await fullScreen(page));
  await page.keyboard.press('f');
  await waitFor(page, () => document.fullscreenElement === null);
  const left = await held(page);
  await waitForPresents(page, left.presents + 10);
  assert.equal(await page.$eval('#full-screen', (e) => e.textContent), 'Full screen');
  await page.keyboard.press('f');
  await waitFor(page, () => document.fullscreenElement !== null);
  await waitForPresents(page, left.presents + 20);
  assert.equal(await page.$eval('#full-screen', (e) => e.textContent), 'Leave full screen');
  assert.equal((await log(page)).ended.length, 0);
  await page.keyboard.press('Escape');
  assertPagesRecorders(await waitForEnd(page));
  assert.deepEqual(errors, []);
  await page.close();
});

// Escape ends the show, as on the desktop. In full screen Firefox keeps the key for itself and
// leaves full screen: the show plays on in the page, where the next Escape ends it.
test(`Escape ends the show${firefox ? ' (in full screen, Firefox\'s own Escape first)' : ''}`,
     async () => {
  const { page, errors } = await openPage();
  await play(page);
  await waitForPresents(page, 10);
  assert.ok(await fullScreen(page));
  await pressEscape(page, async () => {
    if (!firefox) return;
    const left = await held(page);
    await waitForPresents(page, left.presents + 5);
    assert.equal((await log(page)).ended.length, 0, 'the show plays on in the page');
  });
  const ended = await waitForEnd(page);
  assert.deepEqual([ended.ended[0].status, ended.ended[0].how], [0, 'Escape']);
  assert.equal(await status(page), 'The show was ended by Escape.');
  assert.equal(await fullScreen(page), false);
  assertPagesRecorders(ended);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the End control ends the show, playing or paused', async () => {
  for (const paused of [false, true]) {
    const { page, errors } = await openPage({ refuseFullScreen: true });
    await play(page);
    await waitForPresents(page, 10);
    if (paused) {
      await page.keyboard.press('k');
      await waitForPaused(page, true);
    }
    await pressControl(page, '#end');
    const ended = await waitForEnd(page);
    assert.deepEqual([ended.ended[0].status, ended.ended[0].how], [0, 'End']);
    assert.equal(await status(page), 'The show was ended by its End control.');
    assertPagesRecorders(ended);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test(`Tab reaches the controls, and axe-core finds nothing on the stage with them shown, in ${engine}`, async () => {
  const { page, errors } = await openPage({ refuseFullScreen: true });
  await play(page);
  await waitForPresents(page, 40);
  // From the stage, which Play focuses, Tab brings the controls up and goes to the first; Space
  // there presses it.
  await page.keyboard.press('Tab');
  await controlsShown(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pause');
  await page.keyboard.press(' ');
  await waitForPaused(page, true);
  await controlsShown(page);
  await sleep(500);  // their fade in over
  assert.deepEqual(await violations(page), []);
  // The controls and their names, as a screen reader has them.
  assert.deepEqual(await page.$$eval('#controls button', (b) => b.map((e) => e.textContent)),
                   ['Play', 'Previous caption', 'Next caption', 'Full screen', 'End']);
  await page.keyboard.press('Escape');
  await waitForEnd(page);
  assert.deepEqual(errors, []);
  await page.close();
});
