// A show of one's own shared as one page, in a headless browser: saved by the page's "Save as
// a page" from a show made in the served page, and from two bitmaps and their words chosen in
// the single file opened from disk and in the page kept offline, its server stopped; and
// written by tools/web --single-file FILE --assets DIR for a folder tavren-make made. Each
// saved file opened from disk (file://) plays that show alone, with the player's controls,
// every page the recorder's for its art (its bitmaps unpacked byte for byte), its words in the
// live region and the transcript, its first line its title, and asks nothing of any server:
// data:, blob: and file: only. A folder that cannot be shared is refused in one line naming
// its file. The shows play on the page's clock that never waits: what is proved is what the
// file carries. Run by web/tests/run once for each engine (TAVREN_WEB_ENGINE).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { pathToFileURL } = require('node:url');
const { launch } = require('./launch.js');
const { servePage } = require('./page_server.js');
const {
  engine, kPageW, kPageH, recordedHashes, assertSameHashes, startServer, watchErrors, press,
} = require('./show_page.js');
const { downloaded } = require('./saved_video.js');

const webDir = process.env.TAVREN_WEB_DIR;
const showRecord = process.env.TAVREN_SHOW_RECORD;
const tavrenMake = process.env.TAVREN_MAKE;
const singleFile = process.env.TAVREN_SINGLE_FILE;
const packer = path.join(__dirname, '..', 'tools', 'single_file.js');
const kFiles = ['tavren1.bmp', 'tavren2.bmp'];
// The first line holds what HTML would read as markup; the third band is left empty.
const kLines = ['Fish & <chips> at "noon"', 'By the harbour wall', '', 'Gulls overhead',
                '\u05e9\u05dc\u05d5\u05dd and home'];
const kSaid = kLines.filter((line) => line);

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-share-'));
const at = (...names) => path.join(scratch, ...names);
let server, address, browser, madeHashes;

before(async () => {
  execFileSync('convert', ['-size', '1200x800', '-seed', '11', 'plasma:fractal', '-blur', '0x1',
                           '-quality', '90', at('picture.jpg')]);
  fs.writeFileSync(at('captions.txt'), `${kLines.join('\n')}\n`);
  execFileSync(tavrenMake, [at('picture.jpg'), at('captions.txt'), '--out', at('made')]);
  madeHashes = recorded(at('made'));
  ({ server, address } = await servePage(webDir));
  browser = await launch(engine);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// show-record's hashes of the show of the art in `folder`.
function recorded(folder) {
  const frames = `${folder}-frames`;
  execFileSync(showRecord, ['--out', frames, '--assets', folder]);
  const hashes = recordedHashes(frames);
  fs.rmSync(frames, { recursive: true, force: true });
  return hashes;
}

// tools/web --single-file's packer; `more` its options after the two names.
const pack = (out, more) => spawnSync('node', [packer, webDir, out, ...more], { encoding: 'utf8' });

// A page of the debug switch at `url` in a context of its own that saves downloads into
// `downloads` (or in `within`), its console errors and every address it asked for, once its
// check is done.
async function openPage(url, downloads, within) {
  const context = within || await browser.createBrowserContext(
    downloads ? { downloadBehavior: { policy: 'allow', downloadPath: downloads } } : {});
  const page = await context.newPage();
  await page.setViewport({ width: kPageW, height: kPageH });
  const errors = watchErrors(page), asked = [];
  page.on('request', (r) => asked.push(r.url()));
  // Every text the live region is given, in turn.
  await page.evaluateOnNewDocument(() => {
    window.tavrenSaid = [];
    document.addEventListener('DOMContentLoaded', () => {
      new MutationObserver(() => {
        const now = document.getElementById('caption-now').textContent;
        if (now) window.tavrenSaid.push(now);
      }).observe(document.getElementById('caption-now'), { childList: true, characterData: true,
                                                          subtree: true });
    });
  });
  await page.goto(`${url}?debug`);
  await page.waitForFunction(() => window.tavrenLog && window.tavrenLog.checkMs !== undefined,
                             { timeout: 30000 });
  return { context, page, errors, asked };
}

// The shared file `file` opened from disk (in `within`, when given): it plays the show whose
// recorder's hashes are `hashes` and whose bitmaps are those of `folder`, saying `said`, its
// title the first of them, nothing else on its front page, and nothing asked of any server.
async function assertPlaysShared(file, folder, hashes, said, within) {
  const { context, page, errors, asked } = await openPage(pathToFileURL(file).href, null, within);
  assert.equal(await page.title(), said[0]);
  assert.deepEqual(await page.$eval('#play', (e) => [e.textContent, e.disabled]), ['Play', false]);
  assert.equal(await page.$eval('#own', (e) => e.hidden), true);
  // The player comes with it: its script, and its controls over the stage.
  assert.equal(await page.evaluate(() => typeof window.TavrenPlayer), 'function');
  assert.equal(await page.$eval('#controls #pause', (e) => e.textContent), 'Pause');
  assert.deepEqual(await page.$$eval('#transcript-lines li', (items) =>
    items.map((e) => e.textContent)), said);
  // The bitmaps as the file unpacked them into the program's directory.
  const unpacked = await page.evaluate((names) => names.map((name) => {
    const bytes = window.FS.readFile(`/tavren/${name}`);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return window.btoa(text);
  }), kFiles);
  kFiles.forEach((name, i) => assert.ok(
    Buffer.from(unpacked[i], 'base64').equals(fs.readFileSync(path.join(folder, name))), name));
  await page.evaluate(() => { window.tavrenLog.instant = true; });
  await page.click('#play');
  await page.waitForFunction(() => window.tavrenLog.ended.length > 0, { timeout: 60000 });
  const log = await page.evaluate(() => window.tavrenLog);
  assertSameHashes(log.hashes, hashes);
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, null]);
  assert.deepEqual(await page.evaluate(() => window.tavrenSaid), said);
  assert.ok(asked.length > 0, 'no request was seen at all');
  assert.deepEqual(asked.filter((url) => !/^(data|blob|file):/.test(url)), []);
  assert.deepEqual(errors, []);
  if (within) await page.close();
  else await context.close();
}

// Presses "Save as a page" and waits for the file it downloads into `downloads`.
async function saveAsPage(page, downloads) {
  await page.click('#share');
  await page.waitForFunction(() => window.tavrenLog.shared.length > 0, { timeout: 30000 });
  const saved = (await page.evaluate(() => window.tavrenLog.shared))[0];
  assert.equal(saved.error, undefined);
  const file = path.join(downloads, saved.name);
  await downloaded(file, saved.bytes);
  return { file, saved };
}

// The bitmaps of `folder`, and its words unless `words` is false, chosen as a show of one's own.
async function useBitmaps(page, folder, words = true) {
  await (await page.$('#background')).uploadFile(path.join(folder, kFiles[0]));
  await (await page.$('#sheet')).uploadFile(path.join(folder, kFiles[1]));
  if (words) await (await page.$('#words')).uploadFile(path.join(folder, 'captions.txt'));
  await inPlace(page, '#use');
}

// Waits for what the own show's button put in place.
async function inPlace(page, button) {
  assert.notEqual((await press(page, button)).what, 'refused');
}

test('tools/web --single-file --assets shares a folder tavren-make made: from disk it plays ' +
     `that show in ${engine}, its words said, asking no server`, async (t) => {
  const out = at('desktop.html');
  const run = pack(out, ['--assets', `${at('made')}/`]);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stderr, '');
  const html = fs.readFileSync(out, 'utf8');
  t.diagnostic(`${engine}: the shared file ${html.length} bytes`);
  assert.match(html, /<title>Fish &amp; &lt;chips&gt; at &quot;noon&quot;<\/title>/);
  // The maker and the packer are left out of a shared show.
  assert.doesNotMatch(html, /data-file="(tavren-maker|pack_page)\.js"/);
  // Where the single file from disk has kept a show of its own (the shipped art chosen as
  // bitmaps), the shared file beside it still plays its own show.
  const context = await browser.createBrowserContext();
  const { page } = await openPage(pathToFileURL(singleFile).href, null, context);
  await page.waitForFunction(() => !document.getElementById('own').hidden, { timeout: 30000 });
  await useBitmaps(page, webDir, false);
  await page.close();
  await assertPlaysShared(out, at('made'), madeHashes, kSaid, context);
  await context.close();
});

test(`"Save as a page" in the served page in ${engine} saves a show made there: from disk it ` +
     'plays that show, its words said, asking no server', async (t) => {
  const downloads = at('served-downloads');
  const { context, page, errors } = await openPage(address, downloads);
  await page.waitForFunction(() => !document.getElementById('own').hidden, { timeout: 30000 });
  assert.equal(await page.$eval('#share', (e) => e.offsetParent), null);  // no show of one's own
  await (await page.$('#picture')).uploadFile(at('picture.jpg'));
  await page.$eval('#captions', (e, text) => { e.value = text; }, kLines.join('\n'));
  await inPlace(page, '#make');
  // The page's own bitmaps, which the recorder plays for the hashes.
  fs.mkdirSync(at('page-made'));
  const bitmaps = await page.evaluate((names) => names.map((name) =>
    Array.from(window.FS.readFile(`/tavren/${name}`))), kFiles);
  kFiles.forEach((name, i) => fs.writeFileSync(at('page-made', name), Buffer.from(bitmaps[i])));
  const { file, saved } = await saveAsPage(page, downloads);
  t.diagnostic(`${engine}: saved as ${saved.name}, ${saved.bytes} bytes, in ` +
               `${saved.ms.toFixed(0)} ms from the press (the packer's first load among them)`);
  assert.equal(saved.name, 'fish-chips-at-noon.html');
  assert.match(await page.$eval('#status', (e) => e.textContent),
               /^The show is saved as a page, fish-chips-at-noon\.html \(\d+ KB\)/);
  assert.deepEqual(errors, []);
  await context.close();
  await assertPlaysShared(file, at('page-made'), recorded(at('page-made')), kSaid);
});

test(`"Save as a page" in ${engine} saves from the page kept offline, its server stopped`,
     async () => {
  const downloads = at('offline-downloads');
  const { child, at: served } = await startServer();
  let stopped = false;
  try {
    const { context, page, errors } = await openPage(served, downloads);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
    await new Promise((resolve) => { child.once('exit', resolve); child.kill(); });
    stopped = true;
    await page.reload();
    await page.waitForFunction(() => !document.getElementById('own').hidden, { timeout: 30000 });
    assert.equal(await page.evaluate(() => navigator.serviceWorker.controller !== null), true);
    await useBitmaps(page, at('made'));
    const { file } = await saveAsPage(page, downloads);
    assert.deepEqual(errors, []);
    await context.close();
    await assertPlaysShared(file, at('made'), madeHashes, kSaid);
  } finally {
    if (!stopped) child.kill();
  }
});

test(`"Save as a page" in the single file opened from disk in ${engine} saves two bitmaps and ` +
     'their words chosen there, from its own parts', async () => {
  const downloads = at('single-downloads');
  const { context, page, errors, asked } = await openPage(pathToFileURL(singleFile).href,
                                                          downloads);
  await page.waitForFunction(() => !document.getElementById('own').hidden, { timeout: 30000 });
  await useBitmaps(page, at('made'));
  const { file } = await saveAsPage(page, downloads);
  assert.deepEqual(asked.filter((url) => !/^(data|blob|file):/.test(url)), []);
  assert.deepEqual(errors, []);
  await context.close();
  await assertPlaysShared(file, at('made'), madeHashes, kSaid);
});

test('a folder that cannot be shared is refused in one line naming its file, and no file is ' +
     'written', () => {
  const folder = (name, files) => {
    fs.mkdirSync(at(name));
    for (const [file, bytes] of Object.entries(files)) fs.writeFileSync(at(name, file), bytes);
    return at(name);
  };
  const made = (name) => fs.readFileSync(at('made', name));
  const fifo = folder('fifo', { 'tavren1.bmp': made('tavren1.bmp') });
  execFileSync('mkfifo', [path.join(fifo, 'tavren2.bmp')]);
  for (const [dir, line] of [
    [folder('missing', { 'tavren1.bmp': made('tavren1.bmp') }),
     'web: Run-time error: CreateSurfaceFromFile failed with 0x8876000F: DIR/tavren2.bmp: ' +
     'cannot open: No such file or directory'],
    [folder('broken', { 'tavren1.bmp': 'BM, but no more', 'tavren2.bmp': made('tavren2.bmp') }),
     /^web: Run-time error: CreateSurfaceFromFile failed with 0x[0-9A-F]{8}: DIR\/tavren1\.bmp: /],
    [fifo, 'web: DIR/tavren2.bmp: is a FIFO, not a regular file'],
    [folder('words', { ...Object.fromEntries(kFiles.map((name) => [name, made(name)])),
                       'captions.txt': 'fine\na\tb\n' }),
     'web: DIR/captions.txt: line 2 holds a control character (at byte 2)'],
  ]) {
    const out = `${dir}.html`;
    const run = pack(out, ['--assets', dir]);
    assert.equal(run.status, 1, dir);
    const said = run.stderr.split(dir).join('DIR');
    if (typeof line === 'string') assert.equal(said, `${line}\n`);
    else assert.match(said, line);
    assert.equal(said.split('\n').length, 2, said);
    assert.equal(fs.existsSync(out), false);
  }
});
