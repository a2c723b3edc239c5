// The captions' words in the page, in a headless browser: the front page's still labelled with
// the first caption's words and the transcript of the lines, folded; the polite live region
// read at pages held during the show, holding the caption whose band shows and nothing between
// captions; axe-core finding no violation on the front page or the stage; and Save video's
// WebM carrying a WebVTT track of the ten cues, timed as show-record times them, with the same
// cues offered as a .vtt beside it. Run by web/tests/run once for each engine.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const shown = require('./show_page.js');
const { cuesOf, assertSameCues } = require('./saved_video.js');
const kSaveTimeout = 180000;  // ms: a whole show encoded in the page

const { engine, openPage, play, show, violations } = shown;
const showRecord = process.env.TAVREN_SHOW_RECORD;
const root = path.join(__dirname, '..', '..');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-captions-'));
// The shipped show's words, read here from the project's file.
const kLines = fs.readFileSync(path.join(root, 'assets', 'captions.txt'), 'utf8')
  .replace(/\n$/, '').split('\n');

// The page of `band` at `weight`, counted from 0, on its way up (or down).
const captionPage = (band, weight, falling = false) =>
  show.kFadeFrames + 42 * (band - 1) + (falling ? 41 - weight : weight);

before(async () => { await shown.start(); });
after(async () => {
  await shown.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

test(`the front page in ${engine}: the still says its caption, the transcript the ten lines, ` +
     'and axe-core finds nothing', async () => {
  const { page, errors } = await openPage();
  assert.equal(kLines.length, 10);
  assert.equal(await page.$eval('#still', (e) => e.getAttribute('aria-label')),
               `A still of the show: its first caption, \u201c${kLines[0]}\u201d`);
  assert.deepEqual(await page.$eval('#transcript', (e) => [e.hidden, e.open]), [false, false]);
  assert.deepEqual(await page.$$eval('#transcript-lines li', (items) =>
    items.map((e) => e.textContent)), kLines);
  assert.deepEqual(await violations(page), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test(`while the show plays in ${engine}, the live region holds the caption shown, in order, ` +
     'and nothing between; axe-core finds nothing on the stage', async () => {
  const { page, errors } = await openPage();
  // Pages to hold the show after (from 0), and what the region must then hold.
  const samples = [[3, '']];
  kLines.forEach((line, i) => {
    const band = i + 1;
    samples.push([captionPage(band, 0), ''], [captionPage(band, 1), line],
                 [captionPage(band, 20, true), line], [captionPage(band, 1, true), line],
                 [captionPage(band, 0, true), '']);
  });
  samples.push([show.kShowFrames - 3, '']);
  assert.equal(await page.$eval('#caption-now', (e) => e.getAttribute('aria-live')), 'polite');
  assert.deepEqual(await regionAt(page, samples, 5), samples);
  assert.deepEqual(errors, []);
  await page.close();
});

// Plays the show on the clock that never waits, held after each of `samples`' pages (from 0)
// in turn: the page and what the live region holds there, for each. axe-core looks at the
// stage at the `axeAt`-th hold, when given. Waits for the show's end, the region empty then.
async function regionAt(page, samples, axeAt = -1) {
  await play(page, { holdAfter: samples[0][0] + 1, instant: true });
  const read = [];
  for (let s = 0; s < samples.length; ++s) {
    await page.waitForFunction((n) => window.tavrenLog.heldAt === n, { timeout: 30000 },
                               samples[s][0] + 1);
    read.push([samples[s][0], await page.$eval('#caption-now', (e) => e.textContent)]);
    if (s === axeAt) assert.deepEqual(await violations(page), [], 'on the stage');
    await page.evaluate((next) => {
      window.tavrenLog.holdAfter = next;
      window.tavrenLog.release();
    }, s + 1 < samples.length ? samples[s + 1][0] + 1 : 0);
  }
  await page.waitForFunction(() => window.tavrenLog.ended.length === 1, { timeout: 30000 });
  assert.equal(await page.$eval('#caption-now', (e) => e.textContent), '');
  return read;
}

test(`Save video in ${engine} puts the ten cues into its WebM as a WebVTT track and offers ` +
     'them as a .vtt, timed as show-record\'s', async (t) => {
  const downloads = path.join(scratch, 'downloads');
  fs.mkdirSync(downloads);
  const context = await shown.session.browser.createBrowserContext(
    { downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const page = await context.newPage();
  await page.setViewport({ width: show.kScreenW, height: show.kScreenH });
  await page.goto(shown.session.address + '?debug');
  await page.waitForFunction(() => window.tavrenLog && window.tavrenLog.saveCodec !== undefined,
                             { timeout: 30000 });
  const codec = await page.evaluate(() => window.tavrenLog.saveCodec);
  if (!/^vp09\./.test(String(codec))) {
    t.skip(`${engine} saves no WebM here (${codec})`);
    await context.close();
    return;
  }
  await page.click('#save');
  await page.waitForFunction(() => window.tavrenLog.save, { timeout: kSaveTimeout, polling: 200 });
  const saved = await page.evaluate(() => window.tavrenLog.save);
  assert.equal(saved.error, undefined);
  assert.equal(saved.name, 'tavren.webm');
  const file = path.join(downloads, saved.name);
  for (let waited = 0; !(fs.existsSync(file) && fs.statSync(file).size === saved.bytes);
       waited += 100) {
    assert.ok(waited < 10000, `no ${file}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const streams = execFileSync('ffprobe', ['-v', 'error', '-show_entries',
                                           'stream=codec_type,codec_name', '-of', 'csv=p=0', file])
    .toString();
  assert.equal(streams, 'vp9,video\nwebvtt,subtitle\n');
  const desktop = path.join(scratch, 'desktop.srt');
  execFileSync(showRecord, ['--subtitles', desktop]);
  const wanted = cuesOf(desktop);
  assert.deepEqual(wanted.map((cue) => cue[2]), kLines);
  assertSameCues(cuesOf(file), wanted, 'the WebM\'s track');
  const vtt = path.join(scratch, 'offered.vtt');
  const offered = await page.evaluate(async () => {
    const link = document.getElementById('saved-words');
    return [link.hidden, link.download, await (await fetch(link.href)).text()];
  });
  assert.deepEqual(offered.slice(0, 2), [false, 'tavren.vtt']);
  fs.writeFileSync(vtt, offered[2]);
  assertSameCues(cuesOf(vtt), wanted, 'the .vtt offered');
  await context.close();
});

// A show of one's own has its own words: the captions.txt chosen beside its bitmaps (an empty
// band saying nothing), or the lines typed for a picture. In a context of its own, so that the
// show it keeps stays there.
test(`a show of one's own in ${engine} gives its own words to the still, the transcript and ` +
     'the live region', async () => {
  const context = await shown.session.browser.createBrowserContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.setViewport({ width: show.kScreenW, height: show.kScreenH });
  await page.goto(shown.session.address + '?debug');
  await shown.loaded(page);
  const words = path.join(scratch, 'captions.txt');
  // The fourth right to left: each line of the transcript and the live region takes its own
  // direction from its words.
  const hebrew = '\u05e9\u05dc\u05d5\u05dd, \u05e2\u05d5\u05dc\u05dd';
  fs.writeFileSync(words, `One\r\n\r\nThree & more\r\n${hebrew}\r\n`);
  await (await page.$('#background')).uploadFile(path.join(root, 'assets', 'tavren1.bmp'));
  await (await page.$('#sheet')).uploadFile(path.join(root, 'assets', 'tavren2.bmp'));
  await (await page.$('#words')).uploadFile(words);
  const said = (text) => page.waitForFunction((t) =>
    document.getElementById('status').textContent.startsWith(t), { timeout: 30000 }, text);
  // Each button's work is waited for to its end (its show kept), as a press during it is not
  // taken.
  await shown.press(page, '#use');
  await said('Your own show is in place');
  assert.equal(await page.$eval('#still', (e) => e.getAttribute('aria-label')),
               'A still of the show: its first caption, \u201cOne\u201d');
  assert.deepEqual(await page.$$eval('#transcript-lines li', (items) =>
    items.map((e) => [e.textContent, window.getComputedStyle(e).direction])),
  [['One', 'ltr'], ['Three & more', 'ltr'], [hebrew, 'rtl']]);
  const samples = [[captionPage(1, 1), 'One'], [captionPage(2, 10), ''],
                   [captionPage(3, 1), 'Three & more'], [captionPage(4, 10), hebrew],
                   [captionPage(5, 10), '']];
  assert.deepEqual(await regionAt(page, samples), samples);
  assert.equal(await page.$eval('#caption-now', (e) => e.dir), 'auto');

  await (await page.$('#picture')).uploadFile(path.join(root, 'assets', 'tavren1.bmp'));
  await page.$eval('#captions', (e) => { e.value = '\nTyped second\n'; });
  assert.equal((await shown.press(page, '#make')).what, 'made');
  assert.equal(await page.$eval('#still', (e) => e.getAttribute('aria-label')),
               'A still of the show: its first caption, which has no words');
  assert.deepEqual(await page.$$eval('#transcript-lines li', (items) =>
    items.map((e) => e.textContent)), ['Typed second']);
  await shown.press(page, '#shipped');
  await said('The shipped show is back');
  assert.deepEqual(await page.$$eval('#transcript-lines li', (items) =>
    items.map((e) => e.textContent)), kLines);
  assert.deepEqual(errors, []);
  await context.close();
});
