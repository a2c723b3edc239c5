// The page's Save video in a headless browser against the recorder's frames: the downloaded
// file probed by ffprobe (its size, its frames and each one's duration, its length) and every
// frame decoded by ffmpeg held to the recorder's within 40 dB; and the button where the engine
// has no encoder. Run by tests/web/run after show_test.js, once for each engine
// (TAVREN_WEB_ENGINE), in the engines whose WebCodecs can encode.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { launch } = require('./launch.js');

const webDir = process.env.TAVREN_WEB_DIR;
const showRecord = process.env.TAVREN_SHOW_RECORD;
const show = require('./expected.js');
const kFrames = show.kShowFrames, kFadeFrames = show.kFadeFrames, kShowMs = show.kShowMs;
const kPageW = show.kScreenW, kPageH = show.kScreenH;
const engine = process.env.TAVREN_WEB_ENGINE || 'chromium';
const firefox = engine === 'firefox';
const kMinPsnr = 40;

let server, address, browser;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-save-'));
const framePath = (i) => path.join(scratch, 'frames', `frame-${String(i).padStart(3, '0')}.bmp`);

before(async () => {
  execFileSync(showRecord, ['--out', path.join(scratch, 'frames')]);
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                  '.bmp': 'image/bmp' };
  server = http.createServer((request, response) => {
    // The page at /without-saving/ finds no save-video.js, as a page built without npm.
    const where = new URL(request.url, 'http://x').pathname;
    const name = where.endsWith('/') ? 'index.html' : path.basename(where);
    const file = path.join(webDir, name);
    if (!fs.existsSync(file) || (where.startsWith('/without-saving/') && name === 'save-video.js')) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'text/plain' });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch(engine);
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page of the debug switch in a context of its own that downloads into `downloads`, once its
// check at load and its choice of encoder are done.
async function openPage({ downloads, before: prepare, folder = '' } = {}) {
  const context = await browser.createBrowserContext(
    downloads ? { downloadBehavior: { policy: 'allow', downloadPath: downloads } } : {});
  const page = await context.newPage();
  await page.setViewport({ width: kPageW, height: kPageH });
  if (prepare) await page.evaluateOnNewDocument(prepare);
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(address + folder + '?debug');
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

// A recorder frame's colour bytes, red, green and blue, top row first.
function frameRgb(i) {
  const bmp = fs.readFileSync(framePath(i));
  const offset = bmp.readUInt32LE(10), w = bmp.readInt32LE(18), h = bmp.readInt32LE(22);
  const rgb = Buffer.alloc(w * h * 3);
  for (let y = 0; y < h; ++y)
    for (let x = 0, s = offset + (h - 1 - y) * w * 4, t = y * w * 3; x < w; ++x, s += 4, t += 3) {
      rgb[t] = bmp[s + 2]; rgb[t + 1] = bmp[s + 1]; rgb[t + 2] = bmp[s];
    }
  return rgb;
}

function psnr(a, b) {
  let squares = 0;
  for (let i = 0; i < a.length; ++i) {
    const d = a[i] - b[i];
    squares += d * d;
  }
  return squares === 0 ? 99 : 10 * Math.log10((255 * 255 * a.length) / squares);
}

// Each decoded frame's PSNR against the recorder's, by ffmpeg, back to RGB by the file's own
// colour tags, every frame as it is in the file (none dropped or repeated).
function decodedPsnr(file) {
  return new Promise((resolve, reject) => {
    const ffmpeg = spawn('ffmpeg', ['-v', 'error', '-i', file, '-fps_mode', 'passthrough',
                                    '-sws_flags', 'bicubic+accurate_rnd+full_chroma_int',
                                    '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    const frameBytes = kPageW * kPageH * 3, values = [];
    let pending = [], held = 0, stderr = '';
    ffmpeg.stderr.on('data', (d) => { stderr += d; });
    ffmpeg.stdout.on('data', (chunk) => {
      pending.push(chunk);
      held += chunk.length;
      while (held >= frameBytes) {
        const all = Buffer.concat(pending);
        values.push(psnr(all.subarray(0, frameBytes), frameRgb(values.length)));
        pending = [all.subarray(frameBytes)];
        held -= frameBytes;
      }
    });
    ffmpeg.on('error', reject);
    ffmpeg.on('close', (code) => (code === 0 && held === 0 ? resolve(values)
      : reject(new Error(`ffmpeg ${code}, ${held} bytes left over: ${stderr}`))));
  });
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[v.length >> 1];
}

// VP9 where the engine has it; H.264 where VP9 is kept from the page.
const withoutVp9 = () => {
  const ask = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = (config) =>
    (config.codec.startsWith('vp09') ? Promise.resolve({ supported: false, config }) : ask(config));
};
// Firefox's VP9 encoder keeps to its own quality whatever the page asks (a quantizer or a bit
// rate: the same file), some 37 dB at the captions' edges; its H.264 holds to the mark.
for (const [what, prepare, codec, name, skip] of [
  ['', null, /^vp09\./, 'tavren.webm', firefox && 'Firefox\'s VP9 encoder makes 37 dB at best'],
  [' where VP9 is missing', withoutVp9, /^avc1\./, 'tavren.mp4', false],
]) test(`Save video in ${engine}${what} downloads ${name}: the whole show, each frame timed, ` +
        `within ${kMinPsnr} dB of the recorder's`, { skip }, async (t) => {
  const downloads = path.join(scratch, 'downloads-' + name);
  fs.mkdirSync(downloads);
  const { context, page, errors } = await openPage({ downloads, before: prepare });
  assert.match(String(await page.evaluate(() => window.tavrenLog.saveCodec)), codec);
  assert.deepEqual(await page.$eval('#save', (e) => [e.textContent, e.disabled, e.hidden]),
                   ['Save video', false, false]);
  const rssBefore = browserRss();
  const rssPeak = [...rssBefore];
  let heapPeak = [0, 0];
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
                                          document.getElementById('play').disabled]);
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
  assert.deepEqual(progress, [false, kFrames, true]);
  assert.ok(saved.queuedAtMost <= 2, `${saved.queuedAtMost} pages queued in the encoder`);
  assert.deepEqual(await page.evaluate(() => [document.getElementById('saving').hidden,
                                              document.getElementById('play').disabled,
                                              document.getElementById('save').disabled]),
                   [true, false, false]);
  assert.match(await page.$eval('#status', (e) => e.textContent),
               new RegExp(`^The video is saved as ${saved.name.replace('.', '\\.')} `));
  const file = path.join(downloads, saved.name);
  for (let waited = 0; !(fs.existsSync(file) && fs.statSync(file).size === saved.bytes);
       waited += 100) {
    assert.ok(waited < 10000, `no ${file} of ${saved.bytes} bytes`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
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

  const probe = JSON.parse(execFileSync('ffprobe', [
    '-v', 'quiet', '-select_streams', 'v:0', '-count_frames', '-show_entries',
    'stream=width,height,nb_read_frames,pix_fmt,color_space,color_primaries,color_transfer,' +
    'color_range:format=duration:packet=pts_time,duration_time', '-of', 'json', file]).toString());
  const stream = probe.streams[0];
  assert.deepEqual([stream.width, stream.height, Number(stream.nb_read_frames)],
                   [kPageW, kPageH, kFrames]);
  // The colour tags of the desktop's video, by which a player turns it back to the pages' RGB.
  assert.deepEqual([stream.pix_fmt, stream.color_space, stream.color_primaries,
                    stream.color_transfer, stream.color_range],
                   ['yuv420p', 'bt709', 'bt709', 'bt709', 'tv']);
  const packets = probe.packets.map((p) => [Number(p.pts_time) * 1000,
                                            Number(p.duration_time) * 1000])
    .sort((a, b) => a[0] - b[0]);
  assert.equal(packets.length, kFrames);
  const mistimed = [];
  let expectedAt = 0;
  packets.forEach(([at, duration], i) => {
    const expected = i < kFadeFrames || i >= kFrames - kFadeFrames ? 201 : 51;
    // A frame lasts until the next begins; the last, as the file says.
    const lasts = i + 1 < kFrames ? packets[i + 1][0] - at : duration;
    if (Math.abs(lasts - expected) > 1 || Math.abs(at - expectedAt) > 1)
      mistimed.push(`${i}: at ${at} for ${lasts}`);
    expectedAt += expected;
  });
  assert.deepEqual(mistimed, []);
  assert.equal(expectedAt, kShowMs);
  assert.ok(Math.abs(Number(probe.format.duration) * 1000 - kShowMs) <= 1,
            `${probe.format.duration} s`);

  const values = await decodedPsnr(file);
  assert.equal(values.length, kFrames);
  const worst = Math.min(...values);
  t.diagnostic(`${engine}: PSNR against the recorder's frames: least ${worst.toFixed(1)} dB ` +
               `(frame ${values.indexOf(worst)}), median ${median(values).toFixed(1)} dB`);
  assert.ok(worst >= kMinPsnr, `frame ${values.indexOf(worst)} at ${worst.toFixed(2)} dB`);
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
  assert.deepEqual(await page.evaluate(() => [document.getElementById('play').disabled,
                                              document.getElementById('save').disabled,
                                              document.getElementById('saving').hidden]),
                   [false, false, true]);
  // Each engine also notes the missing file in the console in its own words.
  assert.ok(errors.includes(said), errors.join('\n'));
  await context.close();
});
