// The page's Save video in a headless browser against the recorder's frames: the downloaded
// file probed by ffprobe (its size, its frames and each one's duration, its colour tags, its
// length), its subtitle track read back by ffmpeg as the recorder's ten cues (WebVTT in a WebM,
// 3GPP text in an MP4), and every frame decoded by ffmpeg held to the recorder's within 40 dB,
// in the engine's first choice of encoder and in its other; its progress bar drawn; and the
// button where no video can be saved: no encoder, the single file, an insecure address. Run by
// web/tests/run once for each engine (TAVREN_WEB_ENGINE), in the engines whose WebCodecs can
// encode.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { launch } = require('./launch.js');
const { servePage } = require('./page_server.js');
const { pathToFileURL } = require('node:url');
const { checkSavedVideo, checkSizedVideo, checkSavedWords, cuesOf, downloaded, withoutVp9,
        withoutAvc } = require('./saved_video.js');

const webDir = process.env.TAVREN_WEB_DIR;
const singleFile = process.env.TAVREN_SINGLE_FILE;
const {
  contrast, engine, firefox, kFrames, kPageW, kPageH, frames, watchErrors,
} = require('./show_page.js');
const kMinPsnr = 40;
const kLegible = 4.5;  // the least contrast of the page's reasons and messages to what is behind

let server, address, browser;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-save-'));

before(async () => {
  // The page at /without-saving/ finds no save-video.js, as a page built without npm.
  ({ server, address } = await servePage(webDir, (where, name, bytes) =>
    (where.startsWith('/without-saving/') && name === 'save-video.js' ? null : bytes)));
  browser = await launch(engine);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page of the debug switch in a context of its own that downloads into `downloads`, once its
// check at load and its choice of encoder are done.
async function openPage({ downloads, before: prepare, folder = '', url, within = browser } = {}) {
  const context = await within.createBrowserContext(
    downloads ? { downloadBehavior: { policy: 'allow', downloadPath: downloads } } : {});
  const page = await context.newPage();
  await page.setViewport({ width: kPageW, height: kPageH });
  if (prepare) await page.evaluateOnNewDocument(prepare);
  const errors = watchErrors(page);
  await page.goto((url || address + folder) + '?debug');
  await page.waitForFunction(() => window.tavrenLog && window.tavrenLog.saveCodec !== undefined,
                             { timeout: 30000 });
  return { context, page, errors };
}

// The resident memory of the browser's processes, in bytes: the sum over the browser and all
// its children, and the largest of them (the page's own, in a save).
function browserRss() {
  const root = browser.process().pid;
  const children = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(pid));
    } catch { /* gone meanwhile */ }
  }
  let sum = 0, largest = 0;
  for (const todo = [root]; todo.length;) {
    const pid = todo.pop();
    try {
      const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
      const bytes = Number((status.match(/^VmRSS:\s+(\d+)/m) || [0, 0])[1]) * 1024;
      sum += bytes;
      largest = Math.max(largest, bytes);
    } catch { /* gone meanwhile */ }
    todo.push(...(children.get(pid) || []));
  }
  return [sum, largest];
}
const megabytes = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;

// Each engine's first choice, then its other where the first is kept from the page. Firefox's
// VP9 encoder keeps to its own quality whatever the page asks (a quantizer or a bit rate: the
// same file), some 39 dB at the captions' edges, so the page takes its H.264; its VP9 is held a
// decibel below that.
const kFirefoxVp9Psnr = 38;
const kCases = firefox
  ? [['', null, /^avc1\./, 'tavren.mp4', kMinPsnr],
     [' where H.264 is missing', withoutAvc, /^vp09\./, 'tavren.webm', kFirefoxVp9Psnr]]
  : [['', null, /^vp09\./, 'tavren.webm', kMinPsnr],
     [' where VP9 is missing', withoutVp9, /^avc1\./, 'tavren.mp4', kMinPsnr]];
for (const [what, prepare, codec, name, minPsnr] of kCases)
  test(`Save video in ${engine}${what} downloads ${name}: the whole show, each frame timed, ` +
       `within ${minPsnr} dB of the recorder's, its ten cues in its track, its progress drawn`,
       async (t) => {
  const downloads = path.join(scratch, 'downloads-' + name);
  fs.mkdirSync(downloads);
  const { context, page, errors } = await openPage({ downloads, before: prepare });
  assert.match(String(await page.evaluate(() => window.tavrenLog.saveCodec)), codec);
  assert.deepEqual(await page.$eval('#save', (e) => [e.textContent, e.disabled, e.hidden]),
                   ['Save video', false, false]);
  const rssBefore = browserRss();
  const rssPeak = [...rssBefore];
  let heapPeak;
  const sampler = setInterval(() => {
    browserRss().forEach((bytes, i) => { rssPeak[i] = Math.max(rssPeak[i], bytes); });
  }, 50);
  await page.click('#save');
  let progress;
  try {
    // The progress bar moves during the save, and Play waits for it.
    await page.waitForFunction(() => document.getElementById('saving').value > 10,
                               { timeout: 30000 });
    progress = await page.evaluate(() => [document.getElementById('saving').hidden,
                                          document.getElementById('saving').max,
                                          document.getElementById('play').disabled,
                                          document.getElementById('saving')
                                            .getBoundingClientRect().height > 0]);
    await page.waitForFunction(() => window.tavrenLog.save, { timeout: 120000, polling: 200 });
    heapPeak = await page.evaluate(() => [
      performance.memory ? performance.memory.usedJSHeapSize : 0,
      typeof wasmMemory !== 'undefined' ? wasmMemory.buffer.byteLength : 0]);
  } finally {
    clearInterval(sampler);
  }
  const saved = await page.evaluate(() => window.tavrenLog.save);
  assert.equal(saved.error, undefined);
  assert.equal(saved.name, name);
  assert.deepEqual(progress, [false, kFrames, true, true]);
  assert.ok(saved.queuedAtMost <= 2, `${saved.queuedAtMost} pages queued in the encoder`);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('saving').hidden,
                                              document.getElementById('play').disabled,
                                              document.getElementById('save').disabled]),
                   [true, false, false]);
  assert.match(await page.$eval('#status', (e) => e.textContent),
               new RegExp(`^The video is saved as ${saved.name.replace('.', '\\.')} `));
  const file = path.join(downloads, saved.name);
  await downloaded(file, saved.bytes);
  t.diagnostic(`${engine}: ${saved.codec} (${saved.mode}) into ${saved.name}, ` +
               `${saved.bytes} bytes, saved in ` +
               `${saved.ms.toFixed(0)} ms; resident: the browser's processes ` +
               `${megabytes(rssBefore[0])} before, at most ${megabytes(rssPeak[0])} during; the ` +
               `largest ${megabytes(rssBefore[1])} before, at most ` +
               `${megabytes(rssPeak[1])} during` +
               (heapPeak[0] ? `; JS heap at the end ${megabytes(heapPeak[0])}` : '') +
               `; the WebAssembly's memory ${megabytes(heapPeak[1])}` +
               `; save-video.js with its muxer ${fs.statSync(path.join(webDir, 'save-video.js')).size} ` +
               'bytes');

  const { worst, worstFrame, median } = await checkSavedVideo(file, frames, minPsnr);
  t.diagnostic(`${engine}: PSNR against the recorder's frames: least ${worst.toFixed(1)} dB ` +
               `(frame ${worstFrame}), median ${median.toFixed(1)} dB`);
  // The show's ten lines, each at the frames that show its band, as show-record times them.
  const desktop = path.join(scratch, `desktop-${name}.srt`);
  execFileSync(process.env.TAVREN_SHOW_RECORD, ['--subtitles', desktop]);
  const wanted = cuesOf(desktop);
  assert.equal(wanted.length, 10);
  checkSavedWords(file, wanted);
  assert.deepEqual(errors, []);
  await context.close();
});

// The sizes offered, and Save video at 1080p: each page placed on 1920 x 1080 by the
// WebAssembly, held to show-record's 1080p MKV on frames sampled through the show. In Firefox
// through its H.264 encoder, as above.
test(`Save video in ${engine} at 1080p downloads a 1920 x 1080 file within ${kMinPsnr} dB of ` +
     'show-record --size 1080p', async (t) => {
  const downloads = path.join(scratch, 'downloads-1080p');
  fs.mkdirSync(downloads);
  const { context, page, errors } =
    await openPage({ downloads, before: firefox ? withoutVp9 : null });
  assert.deepEqual(await page.$eval('#save-size', (e) => [e.hidden, ...Array.from(e.options,
    (o) => o.textContent)]), [false, 'at its own size, 640 × 480', 'at 720p, 1280 × 720',
    'at 1080p, 1920 × 1080']);
  await page.select('#save-size', '2');
  await page.click('#save');
  await page.waitForFunction(() => window.tavrenLog.save, { timeout: 300000, polling: 200 });
  const saved = await page.evaluate(() => window.tavrenLog.save);
  assert.equal(saved.error, undefined);
  assert.match(saved.name, /^tavren-1080p\.(webm|mp4)$/);
  const file = path.join(downloads, saved.name);
  await downloaded(file, saved.bytes);
  const desktop = path.join(scratch, 'desktop-1080p.mkv');
  execFileSync(process.env.TAVREN_SHOW_RECORD, ['--video', desktop, '--size', '1080p']);
  const { worst, median } = checkSizedVideo(file, desktop, 1920, 1080, kMinPsnr);
  t.diagnostic(`${engine}: ${saved.codec} at 1080p, ${saved.bytes} bytes in ` +
               `${saved.ms.toFixed(0)} ms; PSNR against show-record's 1080p MKV: least ` +
               `${worst.toFixed(1)} dB, median ${median.toFixed(1)} dB`);
  assert.deepEqual(errors, []);
  await context.close();
});

// A size the engine's encoder does not take is not offered: here one that takes nothing
// wider than 1280.
test(`where ${engine}'s encoder takes no 1080p, Save video does not offer it`, async () => {
  const { context, page, errors } = await openPage({ before: () => {
    const ask = VideoEncoder.isConfigSupported.bind(VideoEncoder);
    VideoEncoder.isConfigSupported = (config) =>
      (config.width > 1280 ? Promise.resolve({ supported: false, config }) : ask(config));
  } });
  assert.deepEqual(await page.evaluate(() => window.tavrenLog.saveSizes), ['', '-720p']);
  assert.deepEqual(await page.$eval('#save-size', (e) => Array.from(e.options,
    (o) => o.textContent)), ['at its own size, 640 × 480', 'at 720p, 1280 × 720']);
  assert.deepEqual(errors, []);
  await context.close();
});

test(`where ${engine} has no video encoder, Save video says so and Play stays`, async () => {
  const { context, page, errors } =
    await openPage({ before: () => { delete window.VideoEncoder; } });
  assert.deepEqual(await page.$eval('#save', (e) => [e.textContent, e.disabled, e.hidden]),
                   ['Save video: this browser has no video encoder for it', true, false]);
  assert.deepEqual(await page.$eval('#play', (e) => e.disabled), false);
  assert.equal(await page.$eval('#status', (e) => e.textContent), '');
  const legible = await contrast(page, '#save');
  assert.ok(legible >= kLegible, `the reason's contrast ${legible.toFixed(2)} : 1`);
  assert.deepEqual(errors, []);
  await context.close();
});

test(`where save-video.js cannot be had, Save video in ${engine} says so and Play stays`,
     async () => {
  const { context, page, errors } = await openPage({ folder: 'without-saving/' });
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('status').textContent,
                             { timeout: 10000 });
  const said = await page.$eval('#status', (e) => e.textContent);
  assert.match(said, /^The video could not be saved: /);
  const legible = await contrast(page, '#status');
  assert.ok(legible >= kLegible, `the message's contrast ${legible.toFixed(2)} : 1`);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('play').disabled,
                                              document.getElementById('save').disabled,
                                              document.getElementById('saving').hidden]),
                   [false, false, true]);
  // Each engine also notes the missing file in the console in its own words.
  assert.ok(errors.includes(said), errors.join('\n'));
  await context.close();
});

// Where a video cannot be saved, the button says why before it is pressed, and Play stays: the
// single file from disk, which carries no save-video.js; a plain http:// address that is not
// this machine's own, where browsers give no WebCodecs (a name the browser maps to 127.0.0.1,
// so that the page is not a secure context).
test(`where ${engine} cannot save a video, Save video says why, legibly: the single file, an ` +
     'insecure address', async (t) => {
  const kName = 'tavren.test';
  const mapped = await launch(engine, {
    chromiumArgs: [`--host-resolver-rules=MAP ${kName} 127.0.0.1`],
    firefoxPrefs: { 'network.dns.localDomains': kName },
  });
  try {
    for (const [url, within, said] of [
      [pathToFileURL(singleFile).href, browser,
       'Save video: not from the single file; the page served by tools/web saves it'],
      [address.replace('127.0.0.1', kName), mapped,
       'Save video: not at this plain http:// address; browsers encode video only for ' +
       'https:// addresses, or on the machine itself at 127.0.0.1'],
    ]) {
      const { context, page, errors } = await openPage({ url, within });
      assert.equal(await page.evaluate(() => window.isSecureContext), url.startsWith('file:'));
      assert.deepEqual(await page.$eval('#save', (e) => [e.textContent, e.disabled, e.hidden]),
                       [said, true, false]);
      const legible = await contrast(page, '#save');
      t.diagnostic(`${engine}: the reason at ${legible.toFixed(2)} : 1 to the button`);
      assert.ok(legible >= kLegible, `the reason's contrast ${legible.toFixed(2)} : 1`);
      assert.deepEqual(await page.$eval('#play', (e) => e.disabled), false);
      assert.deepEqual(errors, []);
      await context.close();
    }
  } finally {
    await mapped.close();
  }
});
