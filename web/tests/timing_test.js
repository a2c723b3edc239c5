// The show's pacing and endings in a headless browser, in real time: a full run whose every page
// is the recorder's, spaced as the show's periods say and ending by itself, then played again;
// and each way of ending the show early, within a frame. Alone of the page's tests these hold
// the browser to the clock, so ctest runs them apart from the builds and the other timed tests.
// Run by web/tests/run once for each engine (TAVREN_WEB_ENGINE); show_test.js says where the
// engines differ.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const shown = require('./show_page.js');
const { engine, kFrames, expected, openPage, play, waitForPresents, waitForEnd, status,
        playButton, focused, fullScreen, pressEscape, pressControl, assertPagesRecorders } = shown;
const show = shown.show;
const kFadeFrames = show.kFadeFrames, kShowMs = show.kShowMs;
const kFadeMs = show.kFadeFrameMs, kCaptionMs = show.kCaptionFrameMs;
const webDir = process.env.TAVREN_WEB_DIR;

const median = shown.median;
const spacing = (times) => times.slice(1).map((t, i) => t - times[i]);

before(() => shown.start());
after(() => shown.stop());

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
  for (let i = 0; i < kFrames; ++i) assert.equal(log.hashes[i], expected()[i], `page ${i}`);
  assert.ok(Math.abs(median(fades) - kFadeMs) <= 2, `fade spacing ${median(fades)} ms`);
  assert.ok(Math.abs(median(captions) - kCaptionMs) <= 2, `caption spacing ${median(captions)} ms`);
  assert.ok(log.ended[0].at - log.clicked >= kShowMs, `${log.ended[0].at - log.clicked} ms`);
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, null]);
  assert.equal(await status(page), 'The show has ended.');
  assert.deepEqual(await playButton(page), ['Play again', false]);
  assert.equal(await focused(page), 'play');
  assert.equal(await fullScreen(page), false);
  assert.deepEqual(errors, []);

  await page.click('#play');
  await waitForPresents(page, kFrames + 30);
  await pressEscape(page);
  const again = await waitForEnd(page, 2);
  assert.deepEqual(again.hashes.slice(kFrames, kFrames + 30), expected().slice(0, 30));
  assert.equal(await status(page), 'The show was ended by Escape.');
  assert.deepEqual(errors, []);
  await page.close();
});

// Each way of ending the show early, during the fade and during the captions, in its own words:
// Escape (in Firefox's full screen the second, since Firefox keeps the first for itself) and the
// End control.
const endings = {
  Escape: { words: 'The show was ended by Escape.', act: (page) => pressEscape(page) },
  End: { words: 'The show was ended by its End control.',
         act: (page) => pressControl(page, '#end') },
};
for (const [how, { words, act }] of Object.entries(endings)) {
  for (const [phase, after, period] of [['the fade', 5, kFadeMs],
                                        ['the captions', 40, kCaptionMs]]) {
    test(`${how} during ${phase} ends the show within a frame`, async () => {
      const { page, errors } = await openPage();
      await play(page);
      await waitForPresents(page, after);
      assert.ok(await fullScreen(page), 'full screen');
      await act(page);
      const log = await waitForEnd(page);
      // Counted from when the page heard it: the driver takes its own time to get it there.
      const more = log.presents.filter((t) => t > log.latchedAt).length;
      assert.ok(more <= 1, `${more} pages more`);
      assert.ok(log.ended[0].at - log.latchedAt <= period + 20,
                `${log.ended[0].at - log.latchedAt} ms`);
      assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, how]);
      assert.equal(await status(page), words);
      assert.equal(await fullScreen(page), false);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}

// Leaving full screen and a tap or a click no longer end the show: it plays on, in the page or
// with its controls shown, every page the recorder's and paced as before.
const goingOn = {
  'leaving full screen': (page) => page.evaluate(() => document.exitFullscreen()),
  'a click': (page) => page.mouse.click(320, 240),
};
for (const [how, act] of Object.entries(goingOn)) {
  test(`${how} during the captions leaves the show playing, paced`, async () => {
    const { page, errors } = await openPage();
    await play(page);
    await waitForPresents(page, 40);
    await act(page);
    const from = await page.evaluate(() => window.tavrenLog.presents.length);
    await waitForPresents(page, from + 60);
    const log = await page.evaluate(() => window.tavrenLog);
    assert.equal(log.ended.length, 0);
    assert.equal(await fullScreen(page), how !== 'leaving full screen');
    assertPagesRecorders(log);
    assert.deepEqual(log.pages, log.pages.map((p, i) => i), 'every page, in order');
    const gaps = spacing(log.presents.slice(from));
    assert.ok(Math.abs(median(gaps) - kCaptionMs) <= 2, `caption spacing ${median(gaps)} ms`);
    await pressEscape(page);
    await waitForEnd(page);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
