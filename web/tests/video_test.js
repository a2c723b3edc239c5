// The recorder's WebM of the shipped show in the system's headless Chromium: the browser reads
// its size and length and plays it to its end. Run by web/tests/play-video with the video.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { launch } = require('./launch.js');

const video = process.env.TAVREN_VIDEO;
const expected = require('./expected.js');
const kShowMs = expected.kShowMs;

let server, address, browser;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-video-'));

before(async () => {
  fs.copyFileSync(video, path.join(scratch, 'show.webm'));
  fs.writeFileSync(path.join(scratch, 'index.html'),
                   '<!doctype html><title>video</title><video muted src="show.webm"></video>');
  server = http.createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : path.basename(request.url);
    const file = path.join(scratch, name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const type = name.endsWith('.webm') ? 'video/webm' : 'text/html';
    response.writeHead(200, { 'Content-Type': type }).end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch('chromium', { chromiumArgs: ['--autoplay-policy=no-user-gesture-required'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

test('the WebM plays in Chromium to its ended event, the page\'s size and the show\'s length', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(address);
  // Played four times as fast: the end is what is tested, not the pacing.
  const seen = await page.evaluate(() => new Promise((resolve, reject) => {
    const video = document.querySelector('video');
    const played = () => {
      video.playbackRate = 4;
      video.play().catch(reject);
    };
    video.addEventListener('error', () => reject(new Error(`media error ${video.error.code}`)));
    video.addEventListener('ended', () => resolve({
      ended: video.ended, width: video.videoWidth, height: video.videoHeight,
      duration: video.duration, at: video.currentTime,
    }));
    if (video.readyState >= 1) played(); else video.addEventListener('loadedmetadata', played);
  }));
  assert.equal(seen.ended, true);
  assert.equal(seen.width, expected.kScreenW);
  assert.equal(seen.height, expected.kScreenH);
  // Within one caption frame of the show's length.
  assert.ok(Math.abs(seen.duration * 1000 - kShowMs) <= expected.kCaptionFrameMs, `duration ${seen.duration} s`);
  assert.ok(Math.abs(seen.at * 1000 - kShowMs) <= expected.kCaptionFrameMs, `ended at ${seen.at} s`);
  assert.deepEqual(errors, []);
});
