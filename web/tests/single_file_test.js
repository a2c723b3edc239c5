// The single file (tools/web --single-file) opened from disk (file://) in a headless browser:
// every page it draws the recorder's, on the page's clock that never waits, since what is
// proved here is that the file carries the whole page, not its pacing (timing_test.js's);
// and the ordinary page opened from disk saying how to play it. Run by web/tests/run once for
// each engine (TAVREN_WEB_ENGINE).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const shown = require('./show_page.js');
const { engine, openPage, status, playButton, playWhole } = shown;
const webDir = process.env.TAVREN_WEB_DIR;
const singleFile = process.env.TAVREN_SINGLE_FILE;  // the page as one file, tools/web's

before(() => shown.start());
after(() => shown.stop());

test('the single file plays from disk (file://), every page the recorder\'s', async (t) => {
  t.diagnostic(`${engine}: the single file ${fs.statSync(singleFile).size} bytes`);
  const { page, errors } = await openPage({ at: pathToFileURL(singleFile).href });
  assert.deepEqual(await playButton(page), ['Play', false]);
  assert.equal(await page.$eval('#still', (e) => !e.hidden), true);
  await playWhole(page, errors);
  await page.close();
});

test('the ordinary page opened from disk says to use tools/web or the single file', async () => {
  const page = await shown.session.browser.newPage();
  await page.goto(pathToFileURL(path.join(webDir, 'index.html')).href);
  await page.waitForFunction(() => document.getElementById('status').textContent !== 'Loading…');
  assert.match(await status(page), /^Opened from disk, this page cannot load the show\. .*tools\/web.*tools\/web --single-file FILE\.html/);
  assert.deepEqual(await playButton(page), ['Play', true]);
  await page.close();
});
