// "Your own show" on the page in a headless browser, against tavren-make and the recorder: a
// show made in the page from a picture and typed lines plays every page as show-record plays the
// two bitmaps downloaded from the page, passes tavren-make --check, and its background is
// tavren-make's for the same picture; a line that reaches down to the band's margin is set at
// the size that keeps its ink inside, by the rule worked in the engine itself; bad input is said
// in tavren-make's words and leaves the show before in place; the show is kept across a reload
// until "Back to the shipped show"; two bitmaps chosen play as they are; the made show saves as
// a video; and the single file makes one from disk. The made shows play on the page's clock that never waits: what is proved is
// what the page draws, and timing_test.js holds its pacing. Run by web/tests/run once for each
// engine (TAVREN_WEB_ENGINE).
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
  engine, kFrames, kPageW, kPageH, show, frameHash, readBitmap, recordedHashes,
  assertSameHashes, kStillFrame, watchErrors, press,
} = require('./show_page.js');
const { checkSavedVideo, downloaded } = require('./saved_video.js');

const webDir = process.env.TAVREN_WEB_DIR;
const showRecord = process.env.TAVREN_SHOW_RECORD;
const tavrenMake = process.env.TAVREN_MAKE;
const singleFile = process.env.TAVREN_SINGLE_FILE;
const kFiles = ['tavren1.bmp', 'tavren2.bmp'];
const kBands = show.kSheetH / show.kStripH;
// Five lines, the third empty: bands 3 and 6 to 10 are left empty. The fifth mixes directions,
// right to left first.
const kLines = 'The first caption\nA second one\n\nThe fourth, after an empty band\n' +
               '\u05e9\u05dc\u05d5\u05dd Hello 12\n';
const kEmptyBands = [3, 6, 7, 8, 9, 10];
const kInPlace = 'Your own show is in place: Play plays it.';
const kNotKept = ' It is not kept past this page: the browser keeps no storage for it here.';

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-make-'));
const at = (...names) => path.join(scratch, ...names);
let server, address, browser, shippedStill;

// show-record's frames of the art in `assets` (the shipped art without), into `out`, and their
// hashes; `count` of them, from the first.
function recorded(assets, out, count = kFrames) {
  execFileSync(showRecord, ['--out', out, ...(assets ? ['--assets', assets] : [])]);
  return recordedHashes(out, count);
}

// tavren-make on the picture and captions; `fit` cover or contain, `more` options after. Returns
// the folder it made, or, where it refuses, its lines on stderr, one a problem.
function tavrenMakes(picture, captions, fit, out, more = []) {
  const run = spawnSync(tavrenMake, [picture, captions, '--fit', fit, '--out', out, ...more]);
  return run.status === 0 ? out : run.stderr.toString().replace(/\n$/, '');
}

// The page's report against tavren-make's words for the same input, `named` [the page's name,
// the tool's] of the file: line for line the same, but for the pixels a line's letters measure,
// which two text engines put apart: at 10 px Pango's advances are hinted to whole pixels and the
// browser's are not, which over a long line comes to a few percent (within 2 px or 5 %).
function assertSameWords(report, tool, named) {
  const words = tool.split('\n').map((line) => {
    assert.match(line, /^tavren-make: /);
    return line.slice('tavren-make: '.length).split(named[1]).join(named[0]);
  });
  const measures = /(\d+)( px (?:wide|high))/g;
  const lines = report.split('\n');
  assert.equal(lines.length, words.length, `${report}\nagainst\n${words.join('\n')}`);
  lines.forEach((line, i) => {
    assert.equal(line.replace(measures, '#$2'), words[i].replace(measures, '#$2'));
    const ours = [...line.matchAll(measures)].map((m) => Number(m[1]));
    const its = [...words[i].matchAll(measures)].map((m) => Number(m[1]));
    ours.forEach((n, k) => assert.ok(Math.abs(n - its[k]) <= Math.max(2, its[k] / 20),
                                     `${line}\nagainst\n${words[i]}`));
  });
}

before(async () => {
  // A picture with colour detail and dark areas, as a PNG and as a larger JPEG of the same.
  execFileSync('convert', ['-size', '900x600', '-seed', '7', 'plasma:fractal', '-blur', '0x2',
                           '(', '-size', '900x600', 'gradient:white-gray10', ')',
                           '-compose', 'Multiply', '-composite', '-strip', '-depth', '8',
                           '-define', 'png:color-type=2', at('picture.png')]);
  execFileSync('convert', [at('picture.png'), '-resize', '1000x700!', '-quality', '92', '-strip',
                           at('picture.jpg')]);
  fs.writeFileSync(at('captions.txt'), kLines);
  fs.writeFileSync(at('notes.txt'), 'A list of things to do, not a picture.\n');
  assert.equal(tavrenMakes(at('picture.jpg'), at('captions.txt'), 'cover', at('make-cover')),
               at('make-cover'));
  assert.equal(tavrenMakes(at('picture.png'), at('captions.txt'), 'contain', at('make-contain')),
               at('make-contain'));
  shippedStill = frameHash(kStillFrame);

  ({ server, address } = await servePage(webDir));
  browser = await launch(engine);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The front page's "Your own show" ready, after the check at load.
const ready = (page) => page.waitForFunction(
  () => window.tavrenLog && window.tavrenLog.own && !document.getElementById('own').hidden,
  { timeout: 30000 });

// A page of the debug switch in `context`, its console errors, once ready; `prepare` runs
// before its scripts, `url` in place of the test server's.
async function openPage(context, { prepare, url } = {}) {
  const page = await context.newPage();
  await page.setViewport({ width: kPageW, height: kPageH });
  if (prepare) await page.evaluateOnNewDocument(prepare);
  const errors = watchErrors(page);
  await page.goto((url || address) + '?debug');
  await ready(page);
  return { page, errors };
}


async function makeShow(page, picture, fit, lines) {
  await (await page.$('#picture')).uploadFile(picture);
  await page.click(`input[name=fit][value=${fit}]`);
  await page.$eval('#captions', (e, text) => { e.value = text; }, lines);
  return press(page, '#make');
}

// The two download links: their names, and the bytes behind them, fetched in the page; written
// into `folder` when given.
async function links(page, folder) {
  const got = await page.evaluate(() => Promise.all(['get-background', 'get-sheet'].map(
    async (id) => {
      const link = document.getElementById(id);
      const blob = await (await fetch(link.href)).blob();
      const url = await new Promise((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.readAsDataURL(blob);
      });
      return [link.download, link.href.split(':')[0], url.slice(url.indexOf(',') + 1)];
    })));
  assert.deepEqual(got.map(([name, scheme]) => [name, scheme]),
                   [['tavren1.bmp', 'blob'], ['tavren2.bmp', 'blob']]);
  const bytes = got.map(([, , base64]) => Buffer.from(base64, 'base64'));
  if (folder) {
    fs.mkdirSync(folder, { recursive: true });
    bytes.forEach((b, i) => fs.writeFileSync(path.join(folder, kFiles[i]), b));
  }
  return bytes;
}

const stillHash = (page) => page.evaluate(() => {
  const still = document.getElementById('still');
  return window.tavrenLog.hashColours(
    still.getContext('2d').getImageData(0, 0, still.width, still.height).data);
});
const status = (page) => page.$eval('#status', (e) => e.textContent);
const playEnabled = (page) => page.$eval('#play', (e) => !e.disabled);
const linksShown = (page) => page.$eval('#made', (e) => !e.hidden);

// Plays the show in place, all of it, on the clock that never waits. Returns the new hashes.
async function play(page) {
  const [runs, from] = await page.evaluate(
    () => [window.tavrenLog.ended.length, window.tavrenLog.hashes.length]);
  await page.evaluate(() => { window.tavrenLog.instant = true; });
  await page.click('#play');
  await page.waitForFunction((k) => window.tavrenLog.ended.length > k, { timeout: 60000 }, runs);
  const log = await page.evaluate(() => window.tavrenLog);
  assert.deepEqual([log.ended[runs].status, log.ended[runs].how], [0, null]);
  return log.hashes.slice(from);
}

// The made show of the tests that follow one another in one page: made from the JPEG (cover),
// then from the PNG (contain).
let made;

test(`a show made in ${engine} from a picture and typed lines, some bands empty, plays every ` +
     'page as show-record plays the two bitmaps downloaded from the page', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await openPage(context);
  assert.equal(await linksShown(page), false);
  // The page's own font comes with the maker, not before.
  const shippedFace = () => page.evaluate(() => [...document.fonts]
    .filter((face) => face.family.replace(/"/g, '') === 'Tavren DejaVu Sans')
    .map((face) => [face.weight, face.status]));
  assert.deepEqual(await shippedFace(), []);
  assert.deepEqual(await makeShow(page, at('picture.jpg'), 'cover', kLines),
                   { what: 'made', kept: true });
  assert.deepEqual(await shippedFace(), [['700', 'loaded']]);
  assert.equal(await status(page), kInPlace);
  assert.equal(await playEnabled(page), true);
  assert.equal(await linksShown(page), true);
  assert.equal(await page.$eval('#made-from', (e) => e.textContent),
               'Your show, made from picture.jpg (cover).');
  await links(page, at('page-cover'));
  const expected = recorded(at('page-cover'), at('page-cover-frames'));
  assert.equal(await stillHash(page), expected[kStillFrame]);
  // Held at its first page, to see it has the full screen; then played to its end.
  await page.evaluate(() => { window.tavrenLog.holdAfter = 1; window.tavrenLog.instant = true; });
  await page.click('#play');
  await page.waitForFunction(() => window.tavrenLog.release, { timeout: 30000 });
  assert.equal(await page.evaluate(() => document.fullscreenElement !== null), true);
  await page.evaluate(() => window.tavrenLog.release());
  await page.waitForFunction(() => window.tavrenLog.ended.length > 0, { timeout: 60000 });
  const log = await page.evaluate(() => window.tavrenLog);
  assertSameHashes(log.hashes, expected);
  assert.deepEqual([log.ended[0].status, log.ended[0].how], [0, null]);
  assert.deepEqual(errors, []);
  made = { context, page, errors };
});

test('tavren-make --check passes the page\'s two bitmaps and names exactly the empty bands',
     () => {
  const run = spawnSync(tavrenMake, ['--check', at('page-cover')]);
  const out = run.stdout.toString();
  assert.equal(run.status, 0, out);
  assert.doesNotMatch(out, /fringe/);
  assert.deepEqual([...out.matchAll(/^tavren2\.bmp band (\d+): empty/gm)].map((m) => Number(m[1])),
                   kEmptyBands);
});

// The box of each band's letters in a caption sheet (its pixels that are not the key), or null
// for an empty band.
function letterBoxes(file) {
  const { w, rgba } = readBitmap(file);
  const boxes = [];
  for (let band = 0; band < kBands; ++band) {
    let box = null;
    for (let y = 0; y < show.kStripH; ++y)
      for (let x = 0; x < w; ++x) {
        const i = ((band * show.kStripH + y) * w + x) * 4;
        if (rgba[i] === 255 && rgba[i + 1] === 255 && rgba[i + 2] === 255) continue;
        box = box || [x, y, x, y];
        box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
      }
    boxes.push(box);
  }
  return boxes;
}

test(`each line is placed in its band as tavren-make places it, in ${engine}, a line mixing ` +
     'directions too', (t) => {
  const page = letterBoxes(at('page-cover', 'tavren2.bmp'));
  const tool = letterBoxes(at('make-cover', 'tavren2.bmp'));
  t.diagnostic(`${engine}: letters' boxes [left, top, right, bottom], the page's then ` +
               `tavren-make's: ${JSON.stringify(page)} ${JSON.stringify(tool)}`);
  for (let band = 0; band < kBands; ++band) {
    assert.equal(page[band] === null, tool[band] === null, `band ${band + 1}`);
    if (page[band] === null) continue;
    // The same font through two text engines: a pixel or two apart at most, edge by edge.
    for (let edge = 0; edge < 4; ++edge)
      assert.ok(Math.abs(page[band][edge] - tool[band][edge]) <= 2,
                `band ${band + 1}: ${page[band]} against ${tool[band]}`);
  }
});

// The largest difference in a channel between the page's background and tavren-make's.
function largestDifference(a, b) {
  const x = readBitmap(a), y = readBitmap(b);
  assert.deepEqual([x.w, x.h], [y.w, y.h]);
  let most = 0;
  for (let i = 0; i < x.rgba.length; ++i) most = Math.max(most, Math.abs(x.rgba[i] - y.rgba[i]));
  return most;
}

test(`the background made in ${engine} is within 2 a channel of tavren-make's: cover with the ` +
     'JPEG, contain with the PNG', async (t) => {
  const cover = largestDifference(at('page-cover', 'tavren1.bmp'), at('make-cover', 'tavren1.bmp'));
  const { page } = made;
  assert.deepEqual(await makeShow(page, at('picture.png'), 'contain', kLines),
                   { what: 'made', kept: true });
  await links(page, at('page-contain'));
  const contain = largestDifference(at('page-contain', 'tavren1.bmp'),
                                    at('make-contain', 'tavren1.bmp'));
  t.diagnostic(`${engine}: the backgrounds differ from tavren-make's by at most ${cover} ` +
               `(cover, JPEG) and ${contain} (contain, PNG)`);
  assert.ok(cover <= 2, `cover: ${cover}`);
  assert.ok(contain <= 2, `contain: ${contain}`);
  made.still =
    recorded(at('page-contain'), at('page-contain-frames'), kStillFrame + 1)[kStillFrame];
  assert.equal(await stillHash(page), made.still);
});

test('bad input is said in tavren-make\'s words, and the show in place stays', async () => {
  const { page, errors } = made;
  fs.writeFileSync(at('eleven.txt'), 'A line\n'.repeat(11));
  fs.writeFileSync(at('long.txt'), 'W'.repeat(90) + '\n');
  // Refused before any text is laid out. A line of 5 MB, more than the page's maker once held
  // on its stack, is the hostile words' (below), given to the same maker as bytes: typed into
  // the form, Chromium spent 90 s laying out the text box alone.
  fs.writeFileSync(at('longer.txt'), 'W'.repeat(10000) + '\n');
  // Three bad lines of three kinds among good ones, all said at once.
  fs.writeFileSync(at('three.txt'), 'A fine line\nThis line is far too long to fit in a caption ' +
                   'band of the show\nfine\na\tb\n' + 'W'.repeat(300) + '\nThe end.\n');
  // A character no font has, which the browser would draw as a box.
  fs.writeFileSync(at('no-font.txt'), 'fine\nHi \u{10FFFD} there\n');
  const before = await links(page);
  for (const [picture, captions, named] of [
    [at('notes.txt'), at('captions.txt'), ['notes.txt', at('notes.txt')]],
    [at('picture.png'), at('eleven.txt'), ['captions', at('eleven.txt')]],
    [at('picture.png'), at('long.txt'), ['captions', at('long.txt')]],
    [at('picture.png'), at('longer.txt'), ['captions', at('longer.txt')]],
    [at('picture.png'), at('three.txt'), ['captions', at('three.txt')]],
    [at('picture.png'), at('no-font.txt'), ['captions', at('no-font.txt')]],
  ]) {
    const said = tavrenMakes(picture, captions, 'contain', at('refused'));
    const entry = await makeShow(page, picture, 'contain', fs.readFileSync(captions, 'utf8'));
    assert.equal(entry.what, 'refused');
    assertSameWords(entry.report, said, named);
    assert.equal(await status(page), entry.report);
    assert.deepEqual(errors.splice(0), [entry.report]);
    assert.equal(await playEnabled(page), true);
    assert.equal(await stillHash(page), made.still);
    assert.deepEqual(await links(page), before);
  }
  assert.match(tavrenMakes(at('picture.png'), at('no-font.txt'), 'contain', at('refused')),
               /line 2 cannot be set: no installed font has the character U\+10FFFD$/);
  // Each bad line of the three named, each in its own words.
  const three = tavrenMakes(at('picture.png'), at('three.txt'), 'contain', at('refused'));
  assert.deepEqual(three.split('\n').map((line) => line.split(': ')[2].split(' ').slice(0, 5)),
                   [['line', '2', 'is', 'too', 'wide'], ['line', '4', 'holds', 'a', 'control'],
                    ['line', '5', 'is', 'too', 'long']]);
});

// Pictures that state a size tavren-make refuses, a header and nothing of their pixels, made
// here: 20000 x 20000 where the format can say so (VP8 and VP8L hold at most 16383 and 16384
// on a side, so 16000 x 16000 there), in each format the page takes.
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return (c ^ 0xffffffff) >>> 0;
}
function pngChunk(kind, data) {
  const body = Buffer.concat([Buffer.from(kind, 'latin1'), data]);
  const length = Buffer.alloc(4), crc = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
const le16 = (v) => { const b = Buffer.alloc(2); b.writeUInt16LE(v); return b; };
const le32 = (v) => { const b = Buffer.alloc(4); b.writeUInt32LE(v >>> 0); return b; };
const riff = (chunk) => Buffer.concat([Buffer.from('RIFF'), le32(4 + chunk.length),
                                       Buffer.from('WEBP'), chunk]);
function statingPictures(side) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(side, 0);
  ihdr.writeUInt32BE(side, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const sof = Buffer.from([0xff, 0xc0, 0, 17, 8, side >> 8, side & 0xff, side >> 8, side & 0xff,
                           3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
  const sos = Buffer.from([0xff, 0xda, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3f, 0]);
  const bmpHeader = Buffer.concat([le32(40), le32(side), le32(side), le16(1), le16(24),
                                   Buffer.alloc(24)]);
  return [
    ['big.png', Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), pngChunk('IHDR', ihdr),
                               pngChunk('IDAT', Buffer.from('789c', 'hex')),
                               pngChunk('IEND', Buffer.alloc(0))])],
    // An EXIF segment before the frame header, as a camera's files have.
    ['big.jpg', Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe1, 0, 8]),
                               Buffer.from('Exif\0\0', 'latin1'), sof, sos,
                               Buffer.from([0xff, 0xd9])])],
    ['big.gif', Buffer.concat([Buffer.from('GIF89a'), le16(side), le16(side),
                               Buffer.from([0, 0, 0, 0x3b])])],
    ['big.webp', riff(Buffer.concat([Buffer.from('VP8X'), le32(10), le32(0),
                                     le32(side - 1).subarray(0, 3),
                                     le32(side - 1).subarray(0, 3)]))],
    ['lossless.webp', riff(Buffer.concat([Buffer.from('VP8L'), le32(5), Buffer.from([0x2f]),
                                          le32((16000 - 1) | ((16000 - 1) << 14)),
                                          Buffer.alloc(1)]))],
    ['lossy.webp', riff(Buffer.concat([Buffer.from('VP8 '), le32(10),
                                       Buffer.from([0x10, 0, 0, 0x9d, 0x01, 0x2a]), le16(16000),
                                       le16(16000)]))],
    ['big.bmp', Buffer.concat([Buffer.from('BM'), le32(54), le32(0), le32(54), bmpHeader])],
  ];
}

test(`a picture stating 20000 x 20000 pixels is refused in ${engine} from its header within ` +
     '500 ms, before any of it is decoded, in tavren-make\'s words', async () => {
  const context = await browser.createBrowserContext();
  // Every decoding the page asks of the browser, counted.
  const { page, errors } = await openPage(context, {
    prepare: () => {
      window.decoded = 0;
      const decode = window.createImageBitmap;
      window.createImageBitmap = function (...args) {
        window.decoded += 1;
        return decode.apply(this, args);
      };
    },
  });
  // The maker loaded first, by a file that is no picture, so that the time is the refusal's.
  const first = await makeShow(page, at('notes.txt'), 'cover', kLines);
  assert.equal(first.what, 'refused');
  errors.splice(0);
  for (const [name, bytes] of statingPictures(20000)) {
    fs.writeFileSync(at(name), bytes);
    const tool = tavrenMakes(at(name), at('captions.txt'), 'cover', at('refused'));
    const decodedBefore = await page.evaluate(() => window.decoded);
    const start = Date.now();
    const entry = await makeShow(page, at(name), 'cover', kLines);
    const took = Date.now() - start;
    assert.equal(entry.what, 'refused', name);
    assert.ok(took < 500, `${name}: refused after ${took} ms`);
    assert.equal(await page.evaluate(() => window.decoded), decodedBefore, `${name} was decoded`);
    // The bitmap's words are the tool's limits; tavren-make reads bitmaps through the show's
    // loader, which caps them lower still, in its own words.
    if (name.endsWith('.bmp')) {
      assert.equal(entry.report, `${name}: BMP is 20000 x 20000 pixels; tavren-make takes at ` +
                                 'most 30000 on a side and 120 million pixels');
      assert.match(tool, /big\.bmp: BMP cannot be decoded: picture size 20000x20000 is too large$/);
    } else {
      assertSameWords(entry.report, tool, [name, at(name)]);
    }
    assert.deepEqual(errors.splice(0), [entry.report]);
  }
  await context.close();
});

// The hostile words files of tests/hostile_words.h (as the build writes them beside
// show-record), each through the page's two readers of words: the maker, given the file's
// bytes as its lines, and the words file chosen beside two bitmaps. Each refuses the file in
// the one line that tavren-make and the desktop's reader say, or takes its lines; a file taken
// is typed as the lines of a show made from a picture too, whose transcript then holds its lines
// as the words' room reads them (its byte order mark gone, each CRLF a line's end).
test(`hostile words files are refused in ${engine} as on the desktop, by the maker and beside ` +
     'the bitmaps', async () => {
  const cases = JSON.parse(fs.readFileSync(path.join(path.dirname(showRecord),
                                                     'hostile_words.json'), 'utf8'));
  const context = await browser.createBrowserContext();
  const { page, errors } = await openPage(context);
  await page.evaluate(async () => {
    window.hostileMaker = await window.TavrenOwnShow.maker().load();
  });
  for (const c of cases) {
    const read = await page.evaluate((base64, w, h) => {
      const bytes = Uint8Array.from(window.atob(base64), (ch) => ch.charCodeAt(0));
      const warned = [], warn = console.warn;
      console.warn = (line) => warned.push(line);
      const lines = window.TavrenCaptions.read(bytes, 'captions.txt');
      console.warn = warn;
      const made = window.TavrenOwnShow.make(window.hostileMaker,
                                             new Uint8Array(w * h * 4).fill(255), w, h, 'cover',
                                             bytes);
      return { lines, warned, report: made.report || '' };
    }, c.bytes, kPageW, kPageH);
    if (c.refusal) {
      assert.equal(read.lines, null, c.name);
      assert.deepEqual(read.warned,
                       [`captions.txt: ${c.refusal}; the show plays without its words`], c.name);
      assert.equal(read.report, `captions: ${c.refusal}`, c.name);
    } else {
      assert.deepEqual(read.lines, c.lines, c.name);
      assert.deepEqual(read.warned, [], c.name);
      assert.equal(read.report, '', c.name);
      const typed = new TextDecoder('utf-8', { ignoreBOM: true })
        .decode(Buffer.from(c.bytes, 'base64'));
      assert.deepEqual(await makeShow(page, at('picture.png'), 'cover', typed),
                       { what: 'made', kept: true }, c.name);
      assert.deepEqual(await page.$$eval('#transcript-lines li', (items) =>
        items.map((item) => item.textContent)), c.lines.filter((line) => line), c.name);
    }
  }
  assert.deepEqual(errors, []);
  await context.close();
});

// Ten lines of mixed lengths, each holding the font's tallest and deepest letters ('l' and 'g')
// and none taller, so that the height of a band's letters is its size; over a dark picture,
// which needs no halo to widen them.
const kMixed = 'lg\nlong ago\nthe gold hill\nlg lg\nsailing along the bay\nglow\n' +
               'light in the log\na long gallery of gleaming lamps\nlag\nglass\n';

test(`ten lines of mixed lengths made in ${engine} come out at one size, as tavren-make's`,
     async (t) => {
  execFileSync('convert', ['-size', '900x600', 'xc:#182030', at('dark.png')]);
  fs.writeFileSync(at('mixed.txt'), kMixed);
  assert.equal(tavrenMakes(at('dark.png'), at('mixed.txt'), 'cover', at('mixed-tool')),
               at('mixed-tool'));
  assert.equal(tavrenMakes(at('dark.png'), at('mixed.txt'), 'cover', at('mixed-each'),
                           ['--size-each-line']), at('mixed-each'));
  const context = await browser.createBrowserContext();
  const { page, errors } = await openPage(context);
  assert.deepEqual(await makeShow(page, at('dark.png'), 'cover', kMixed),
                   { what: 'made', kept: true });
  await links(page, at('mixed-page'));
  const height = (box) => box[3] - box[1] + 1;
  const ours = letterBoxes(at('mixed-page', 'tavren2.bmp')).map(height);
  const tool = letterBoxes(at('mixed-tool', 'tavren2.bmp')).map(height);
  const each = letterBoxes(at('mixed-each', 'tavren2.bmp')).map(height);
  t.diagnostic(`${engine}: the letters' height in each band, the page's, tavren-make's, and ` +
               `tavren-make's line by line: ${ours} / ${tool} / ${each}`);
  assert.ok(Math.max(...ours) - Math.min(...ours) <= 1, `${ours}`);
  ours.forEach((h, band) => assert.ok(Math.abs(h - tool[band]) <= 1, `band ${band + 1}`));
  // In the face tavren-make uses, shipped with the page, over a picture that needs no halo: each
  // band's box a pixel from the tool's at most, edge by edge.
  const ourBoxes = letterBoxes(at('mixed-page', 'tavren2.bmp'));
  const toolBoxes = letterBoxes(at('mixed-tool', 'tavren2.bmp'));
  t.diagnostic(`${engine}: the boxes, the page's then tavren-make's: ${JSON.stringify(ourBoxes)} ` +
               `${JSON.stringify(toolBoxes)}`);
  ourBoxes.forEach((box, band) => box.forEach((edge, i) => assert.ok(
    Math.abs(edge - toolBoxes[band][i]) <= 1, `band ${band + 1}: ${box} against ${toolBoxes[band]}`)));
  // Line by line, the short lines would be larger than the long one: one size is a choice.
  assert.ok(each[0] >= ours[0] + 3, `${each} against ${ours}`);
  assert.deepEqual(errors, []);
  await context.close();
});

// A line whose mark below (an inverted breve under the y) reaches lowest, so that the band's
// bottom margin sets its size: at 18 px its ink would reach the band's last row in both engines.
const kLow = 'Jaunty y\u032f gypsy jugglers';

// The line as this engine draws it, by the rule the maker follows, worked here with the canvas
// alone: at the largest size from 18 px down whose ink (every pixel of any coverage) lies inside
// the band's margins, 1 px at the top and bottom and 3 at the sides, with the pen across at the
// ink's middle and the baseline where the font's ascent and descent are centred down the band.
// Its size and the band's pixels that the ink covers whole.
function modelLine(page, text) {
  return page.evaluate((line, w, h) => {
    const canvas = document.createElement('canvas');
    const draw = (px, width, height, x, baseline) => {
      canvas.width = width;
      canvas.height = height;
      const c = canvas.getContext('2d', { willReadFrequently: true });
      c.font = `bold ${px}px "Tavren DejaVu Sans", "DejaVu Sans"`;
      c.direction = 'ltr';
      c.textBaseline = 'alphabetic';
      c.fillStyle = '#fff';
      c.fillText(line, x, baseline);
      return { c, alpha: c.getImageData(0, 0, width, height).data.filter((_, i) => i % 4 === 3) };
    };
    for (let px = 18; px >= 10; --px) {
      const pad = 2 * px, width = 4 * px + 30 * px;
      const { c, alpha } = draw(px, width, 4 * px, pad, 2 * px);
      const m = c.measureText(line);
      let left = width, right = -1, top = 4 * px, bottom = -1;
      alpha.forEach((a, i) => {
        if (a === 0) return;
        const x = i % width, y = Math.floor(i / width);
        left = Math.min(left, x), right = Math.max(right, x);
        top = Math.min(top, y), bottom = Math.max(bottom, y);
      });
      // The ink's box from the pen, its far edges past its last pixels.
      const [inkLeft, inkRight, inkTop, inkBottom] =
        [left - pad, right + 1 - pad, top - 2 * px, bottom + 1 - 2 * px];
      const x = Math.round((w - inkLeft - inkRight) / 2);
      const baseline = Math.round((h + m.fontBoundingBoxAscent - m.fontBoundingBoxDescent) / 2);
      if (inkRight - inkLeft > w - 6 || baseline + inkTop < 1 || baseline + inkBottom > h - 1)
        continue;
      const whole = [];
      draw(px, w, h, x, baseline).alpha.forEach((a, i) => { if (a === 255) whole.push(i); });
      return { px, whole };
    }
    return null;
  }, text, show.kStripW, show.kStripH);
}

test(`a line reaching down to the band's margin is set in ${engine} at the size that keeps its ` +
     'ink inside', async (t) => {
  execFileSync('convert', ['-size', '900x600', 'xc:#182030', at('low.png')]);
  const context = await browser.createBrowserContext();
  const { page, errors } = await openPage(context);
  assert.deepEqual(await makeShow(page, at('low.png'), 'cover', kLow),
                   { what: 'made', kept: true });
  await links(page, at('low-page'));
  const model = await modelLine(page, kLow);
  assert.ok(model !== null && model.px < 18, `${JSON.stringify(model && model.px)}`);
  // Where the ink covers a pixel whole, the sheet holds the ink's colour, and nowhere else.
  const { w, rgba } = readBitmap(at('low-page', 'tavren2.bmp'));
  const inked = [];
  for (let i = 0; i < show.kStripW * show.kStripH; ++i) {
    const at4 = ((Math.floor(i / show.kStripW)) * w + (i % show.kStripW)) * 4;
    if (rgba[at4] === 0xF4 && rgba[at4 + 1] === 0xC9 && rgba[at4 + 2] === 0x5D) inked.push(i);
  }
  t.diagnostic(`${engine}: the low line at ${model.px} px by the rule; ${model.whole.length} ` +
               `pixels of it whole, ${inked.length} of the ink's colour in the page's band`);
  assert.ok(inked.length === model.whole.length && inked.every((p, i) => p === model.whole[i]),
            'the ink is not where the rule sets it');
  assert.deepEqual(errors, []);
  await context.close();
});

// Colour emoji among the letters: a blue heart first, a green one last, and the line whose emoji
// were once a smear over the whole band, its "!" last.
const kEmoji = '\u{1F499} blue\nHi and \u{1F49A}\n' +
               'Hi \u{1F44B}\u{1F3FD} and \u{1F468}\u200D\u{1F469}\u200D\u{1F467}\u200D\u{1F466} !\n';
const kEmojiLooks = [
  { first: true, look: ([r, g, b]) => b > r + 80 && b > g + 40 },  // blue
  { first: false, look: ([r, g, b]) => g > r + 40 && g > b + 60 },  // green
  // the ink, #f4c95d
  { first: false, look: ([r, g, b]) => Math.abs(r - 0xf4) + Math.abs(g - 0xc9) + Math.abs(b - 0x5d) < 12 },
];

// How each band of a sheet stands against --positions' lines ("band 1: 18 px, 71 px wide, first
// character at x 107 to 129, last at x 167 to 179, ..."): its box, and how many of its pixels
// within the character looked at (the first or the last) look as they must.
function emojiBands(file, positions) {
  const { w, rgba } = readBitmap(file);
  const said = [...positions.matchAll(
    /^band (\d+): \d+ px, \d+ px wide, first character at x (\d+) to (\d+), last at x (\d+) to (\d+)/gm)]
    .map((m) => m.slice(1).map(Number));
  assert.equal(said.length, kEmojiLooks.length, positions);
  return said.map(([band, firstLeft, firstRight, lastLeft, lastRight]) => {
    const { first, look } = kEmojiLooks[band - 1];
    const [from, to] = first ? [firstLeft, firstRight] : [lastLeft, lastRight];
    let box = null, looked = 0;
    for (let y = 0; y < show.kStripH; ++y)
      for (let x = 0; x < w; ++x) {
        const i = (((band - 1) * show.kStripH + y) * w + x) * 4;
        const p = [rgba[i], rgba[i + 1], rgba[i + 2]];
        if (p[0] === 255 && p[1] === 255 && p[2] === 255) continue;
        box = box || [x, y, x, y];
        box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
        if (x >= from && x < to && look(p)) ++looked;
      }
    return { band, firstLeft, lastRight, box, looked };
  });
}

test(`colour emoji made in ${engine} and by tavren-make keep their colours, inside the band, ` +
     'where --positions says', async (t) => {
  execFileSync('convert', ['-size', '900x600', 'xc:#182030', at('dark.png')]);
  fs.writeFileSync(at('emoji.txt'), kEmoji);
  const run = spawnSync(tavrenMake, [at('dark.png'), at('emoji.txt'), '--out', at('emoji-tool'),
                                     '--positions']);
  assert.equal(run.status, 0, run.stderr.toString());
  const positions = run.stdout.toString();
  const context = await browser.createBrowserContext();
  const { page, errors } = await openPage(context);
  assert.deepEqual(await makeShow(page, at('dark.png'), 'cover', kEmoji),
                   { what: 'made', kept: true });
  await links(page, at('emoji-page'));
  for (const made of ['emoji-tool', 'emoji-page']) {
    const bands = emojiBands(at(made, 'tavren2.bmp'), positions);
    t.diagnostic(`${engine}: ${made}: ${JSON.stringify(bands)}`);
    for (const { band, firstLeft, lastRight, box, looked } of bands) {
      const where = `${made}, band ${band}: ${box}`;
      assert.ok(box[1] > 0 && box[3] < show.kStripH - 1, where);
      assert.ok(Math.abs(box[0] - firstLeft) <= 2, `${where} against ${firstLeft}`);
      assert.ok(Math.abs(box[2] + 1 - lastRight) <= 2, `${where} against ${lastRight}`);
      assert.ok(looked > (band === 3 ? 8 : 60), `${where}: ${looked}`);
    }
  }
  assert.deepEqual(errors, []);
  await context.close();
});

test('a reload keeps the made show and its inputs; "Back to the shipped show" brings back the ' +
     'shipped art, and a reload keeps that', async () => {
  const { page, errors } = made;
  await page.$eval('#captions', (e, text) => { e.value = text; }, kLines);
  await page.evaluate(() => { document.querySelector('input[value=cover]').checked = true; });
  const before = await links(page);
  await page.reload();
  await ready(page);
  assert.equal(await stillHash(page), made.still);
  assert.deepEqual(await links(page), before);
  assert.equal(await page.$eval('#captions', (e) => e.value), kLines);
  assert.equal(await page.$eval('input[name=fit]:checked', (e) => e.value), 'contain');
  assert.equal(await page.$eval('#made-from', (e) => e.textContent),
               'Your show, made from picture.png (contain).');
  assert.equal(await status(page), 'Your own show, kept from before, is in place: Play plays it.');
  assert.equal(await playEnabled(page), true);

  assert.deepEqual(await press(page, '#shipped'), { what: 'shipped', report: '' });
  assert.equal(await status(page), 'The shipped show is back in place.');
  assert.equal(await stillHash(page), shippedStill);
  assert.equal(await linksShown(page), false);
  await page.reload();
  await ready(page);
  assert.equal(await stillHash(page), shippedStill);
  assert.equal(await linksShown(page), false);
  assert.equal(await status(page), '');
  assert.deepEqual(await page.evaluate(() => window.tavrenLog.own), []);
  assert.deepEqual(errors, []);
  await made.context.close();
});

// In a context whose storage is refused, as in a private window: the show plays all the same.
const refuseStorage = () => {
  IDBFactory.prototype.open = () => { throw new DOMException('refused', 'SecurityError'); };
};

test('two bitmaps chosen play as show-record plays them, where storage is refused too; a broken ' +
     'one is said in the show\'s words and leaves the show before', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await openPage(context, { prepare: refuseStorage });
  const input = await page.$('#background');
  await input.uploadFile(at('make-cover', 'tavren1.bmp'));
  await (await page.$('#sheet')).uploadFile(at('make-cover', 'tavren2.bmp'));
  assert.deepEqual(await press(page, '#use'), { what: 'bitmaps', kept: false });
  assert.equal(await status(page), kInPlace + kNotKept);
  assert.equal(await page.$eval('#made-from', (e) => e.textContent),
               'Your show, from the bitmaps tavren1.bmp and tavren2.bmp.');
  const expected = recorded(at('make-cover'), at('make-cover-frames'));
  assert.equal(await stillHash(page), expected[kStillFrame]);
  assertSameHashes(await play(page), expected);

  // A background cut off: the show's own report, the file named as the user chose it.
  const cut = at('cut');
  fs.mkdirSync(cut);
  fs.writeFileSync(path.join(cut, 'tavren1.bmp'),
                   fs.readFileSync(at('make-contain', 'tavren1.bmp')).subarray(0, 1000));
  fs.copyFileSync(at('make-contain', 'tavren2.bmp'), path.join(cut, 'tavren2.bmp'));
  const desktop = spawnSync(showRecord, ['--out', at('none'), '--assets', cut]);
  assert.notEqual(desktop.status, 0);
  const words = desktop.stderr.toString().trim().split(cut + '/').join('');
  await input.uploadFile(path.join(cut, 'tavren1.bmp'));
  assert.deepEqual(errors, []);
  assert.deepEqual(await press(page, '#use'), { what: 'refused', report: words });
  assert.equal(await status(page), words);
  assert.deepEqual(errors.splice(0), [words]);
  assert.equal(await playEnabled(page), true);
  assert.equal(await stillHash(page), expected[kStillFrame]);
  assertSameHashes(await play(page), expected);

  await page.reload();
  await ready(page);
  assert.equal(await stillHash(page), shippedStill);
  assert.equal(await linksShown(page), false);
  assert.deepEqual(errors, []);
  await context.close();
});

// Seen on the page's status line, every text it is given from now on.
const watchStatus = (page) => page.evaluate(() => {
  const line = document.getElementById('status');
  window.statusSaid = [];
  new window.MutationObserver(() => window.statusSaid.push(line.textContent))
    .observe(line, { childList: true, characterData: true, subtree: true });
});

test(`what a show of one's own will show amiss is said in ${engine}: bitmaps of another size ` +
     'or swapped, in the desktop\'s words; no caption at all; a JPEG as the background is ' +
     'refused by its own name', async () => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await openPage(context);
  execFileSync('convert', ['-size', '100x100', 'xc:#203040', 'BMP3:' + at('small.bmp')]);
  fs.copyFileSync(at('make-cover', 'tavren2.bmp'), at('chosen-background.bmp'));
  fs.copyFileSync(at('make-cover', 'tavren1.bmp'), at('chosen-sheet.bmp'));
  const stretched = (name, size, expected) =>
    `${name} is ${size}; the show expects ${expected} and stretches it`;
  for (const [background, sheet, notes] of [
    [at('small.bmp'), at('make-cover', 'tavren2.bmp'),
     stretched('small.bmp', '100 x 100', '640 x 480')],
    [at('chosen-background.bmp'), at('chosen-sheet.bmp'),
     [stretched('chosen-background.bmp', '285 x 300', '640 x 480'),
      stretched('chosen-sheet.bmp', '640 x 480', '285 x 300'),
      'chosen-background.bmp and chosen-sheet.bmp look swapped: each is the size the other ' +
      'should be'].join('\n')],
  ]) {
    await (await page.$('#background')).uploadFile(background);
    await (await page.$('#sheet')).uploadFile(sheet);
    assert.deepEqual(await press(page, '#use'), { what: 'bitmaps', kept: true, notes });
    assert.equal(await status(page), kInPlace + '\n' + notes);
    assert.equal(await playEnabled(page), true);
  }

  // The desktop's refusal of a JPEG named as the background, with the file's own name.
  const jpeg = at('jpeg');
  fs.mkdirSync(jpeg);
  fs.copyFileSync(at('picture.jpg'), path.join(jpeg, 'tavren1.bmp'));
  fs.copyFileSync(at('make-cover', 'tavren2.bmp'), path.join(jpeg, 'tavren2.bmp'));
  const desktop = spawnSync(showRecord, ['--out', at('none'), '--assets', jpeg]);
  assert.notEqual(desktop.status, 0);
  const words = desktop.stderr.toString().trim()
    .split(path.join(jpeg, 'tavren1.bmp')).join('picture.jpg');
  assert.match(words, /: picture\.jpg: /);
  await (await page.$('#background')).uploadFile(at('picture.jpg'));
  await (await page.$('#sheet')).uploadFile(at('make-cover', 'tavren2.bmp'));
  assert.deepEqual(await press(page, '#use'), { what: 'refused', report: words });
  assert.equal(await status(page), words);
  assert.deepEqual(errors.splice(0), [words]);

  // No line typed: made, and said; "Making the show…" stands while it is made.
  await watchStatus(page);
  const notes = 'It has no captions: every line was left empty.';
  assert.deepEqual(await makeShow(page, at('picture.png'), 'contain', ''),
                   { what: 'made', kept: true, notes });
  assert.equal(await status(page), kInPlace + '\n' + notes);
  assert.equal(await page.evaluate(() => window.statusSaid[0]), 'Making the show…');

  // The lines are shown in the direction of their own first letters.
  await page.$eval('#captions', (e) => { e.value = '\u05e9\u05dc\u05d5\u05dd Hello'; });
  assert.equal(await page.$eval('#captions', (e) => e.matches(':dir(rtl)')), true);
  assert.deepEqual(errors, []);
  await context.close();
});

test(`Save video in ${engine} saves the made show as it saves the shipped one`, async (t) => {
  const downloads = at('downloads');
  fs.mkdirSync(downloads);
  const context = await browser.createBrowserContext(
    { downloadBehavior: { policy: 'allow', downloadPath: downloads } });
  const { page, errors } = await openPage(context);
  await page.waitForFunction(() => window.tavrenLog.saveCodec !== undefined, { timeout: 30000 });
  if (!(await page.evaluate(() => window.tavrenLog.saveCodec))) {
    t.skip(`${engine} has no video encoder here`);
    await context.close();
    return;
  }
  assert.deepEqual(await makeShow(page, at('picture.jpg'), 'cover', kLines),
                   { what: 'made', kept: true });
  await page.click('#save');
  await page.waitForFunction(() => window.tavrenLog.save, { timeout: 120000, polling: 200 });
  const saved = await page.evaluate(() => window.tavrenLog.save);
  assert.equal(saved.error, undefined);
  const file = path.join(downloads, saved.name);
  await downloaded(file, saved.bytes);
  const { worst, worstFrame, median } = await checkSavedVideo(file, at('page-cover-frames'), 40);
  t.diagnostic(`${engine}: the made show saved by ${saved.codec} into ${saved.name}, ` +
               `${saved.bytes} bytes; PSNR against the recorder's frames: least ` +
               `${worst.toFixed(1)} dB (frame ${worstFrame}), median ${median.toFixed(1)} dB`);
  assert.deepEqual(errors, []);
  await context.close();
});

test('the single file makes a show from disk (file://), the bytes the served page makes',
     async (t) => {
  const context = await browser.createBrowserContext();
  const { page, errors } = await openPage(context, { url: pathToFileURL(singleFile).href });
  const entry = await makeShow(page, at('picture.png'), 'contain', kLines);
  t.diagnostic(`${engine}: from disk the made show is ${entry.kept ? '' : 'not '}kept`);
  assert.equal(entry.what, 'made');
  assert.deepEqual(await links(page),
                   kFiles.map((name) => fs.readFileSync(at('page-contain', name))));
  assert.equal(await stillHash(page), made.still);
  assert.deepEqual(errors, []);
  await context.close();
});
