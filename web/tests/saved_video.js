// What a video saved by the page's Save video must be, against the recorder's frames of the
// same show (a folder of show-record --out): ffprobe's size, frame count, colour tags, each
// frame's time and the length; decoded by ffmpeg without a complaint; and every frame within
// `minPsnr` dB of the recorder's; its subtitle track read back as the recorder's cues. Shared by
// save_test.js (the shipped show), make_test.js (a show made in the page) and captions_test.js.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { execFileSync, spawn, spawnSync } = require('node:child_process');

const show = require('./expected.js');
const kFrames = show.kShowFrames, kFadeFrames = show.kFadeFrames, kShowMs = show.kShowMs;
const kPageW = show.kScreenW, kPageH = show.kScreenH;

const { framePath, median } = require('./show_page.js');

// A recorder frame's colour bytes, red, green and blue, top row first.
function frameRgb(frames, i) {
  const bmp = fs.readFileSync(framePath(i, frames));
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
function decodedPsnr(file, frames) {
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
        values.push(psnr(all.subarray(0, frameBytes), frameRgb(frames, values.length)));
        pending = [all.subarray(frameBytes)];
        held -= frameBytes;
      }
    });
    ffmpeg.on('error', reject);
    ffmpeg.on('close', (code) => (code === 0 && held === 0 ? resolve(values)
      : reject(new Error(`ffmpeg ${code}, ${held} bytes left over: ${stderr}`))));
  });
}

// Holds the saved `file` to the recorder's `frames`; returns the least and the median PSNR.
async function checkSavedVideo(file, frames, minPsnr) {
  // Every frame decoded to be counted, and not a word from the decoder meanwhile (a broken
  // parameter set, a frame it cannot read).
  const probed = spawnSync('ffprobe', [
    '-v', 'error', '-select_streams', 'v:0', '-count_frames', '-show_entries',
    'stream=width,height,nb_read_frames,pix_fmt,color_space,color_primaries,color_transfer,' +
    'color_range:format=duration:packet=pts_time,duration_time', '-of', 'json', file]);
  assert.deepEqual([probed.status, probed.stderr.toString()], [0, '']);
  const probe = JSON.parse(probed.stdout.toString());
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
    const expected = i < kFadeFrames || i >= kFrames - kFadeFrames ? show.kFadeFrameMs
                                                                   : show.kCaptionFrameMs;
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

  const values = await decodedPsnr(file, frames);
  assert.equal(values.length, kFrames);
  const worst = Math.min(...values);
  assert.ok(worst >= minPsnr, `frame ${values.indexOf(worst)} at ${worst.toFixed(2)} dB`);
  return { worst, worstFrame: values.indexOf(worst), median: median(values) };
}

// Holds a saved `file` of `width` x `height` to the desktop's lossless video of that size: the
// size, the frame count and the colour tags, and every 24th frame, as ffmpeg decodes both,
// within `minPsnr` dB; returns the least and the median PSNR.
function checkSizedVideo(file, desktop, width, height, minPsnr) {
  const probe = JSON.parse(execFileSync('ffprobe', [
    '-v', 'quiet', '-select_streams', 'v:0', '-count_frames', '-show_entries',
    'stream=width,height,nb_read_frames,pix_fmt,color_space', '-of', 'json', file]).toString());
  const stream = probe.streams[0];
  assert.deepEqual([stream.width, stream.height, Number(stream.nb_read_frames), stream.pix_fmt,
                    stream.color_space], [width, height, kFrames, 'yuv420p', 'bt709']);
  const kEvery = 24;
  const sampled = (from) => execFileSync('ffmpeg', [
    '-v', 'error', '-i', from, '-vf', `select=not(mod(n\\,${kEvery}))`, '-fps_mode', 'passthrough',
    '-sws_flags', 'bicubic+accurate_rnd+full_chroma_int', '-f', 'rawvideo', '-pix_fmt', 'rgb24',
    '-'], { maxBuffer: 1 << 30 });
  const a = sampled(file), b = sampled(desktop), frameBytes = width * height * 3;
  assert.equal(a.length, Math.ceil(kFrames / kEvery) * frameBytes);
  assert.equal(b.length, a.length);
  const values = [];
  for (let at = 0; at < a.length; at += frameBytes)
    values.push(psnr(a.subarray(at, at + frameBytes), b.subarray(at, at + frameBytes)));
  const worst = Math.min(...values);
  assert.ok(worst >= minPsnr, `frame ${values.indexOf(worst) * kEvery} at ${worst.toFixed(2)} dB`);
  return { worst, median: median(values) };
}

// A subtitle file's cues, as ffmpeg reads them back into SubRip: times in ms and the words.
function cuesOf(file) {
  const srt = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:s:0', '-f', 'srt',
                                      '-'], { maxBuffer: 1 << 24 }).toString();
  const ms = (h, m, s, f) => ((Number(h) * 60 + Number(m)) * 60 + Number(s)) * 1000 + Number(f);
  return srt.trim().split(/\n\n+/).map((block) => {
    const rows = block.split('\n');
    const t = rows[1].match(/(\d+):(\d+):(\d+),(\d+) --> (\d+):(\d+):(\d+),(\d+)/);
    return [ms(t[1], t[2], t[3], t[4]), ms(t[5], t[6], t[7], t[8]), rows.slice(2).join('\n')];
  });
}

// Holds `actual` cues (as cuesOf gives them) to `wanted`: the same words in the same order,
// each starting and ending within 1 ms.
function assertSameCues(actual, wanted, what) {
  assert.equal(actual.length, wanted.length, what);
  actual.forEach((cue, i) => {
    assert.equal(cue[2], wanted[i][2], `${what}: cue ${i + 1}`);
    assert.ok(Math.abs(cue[0] - wanted[i][0]) <= 1 && Math.abs(cue[1] - wanted[i][1]) <= 1,
              `${what}: cue ${i + 1} at ${cue[0]} to ${cue[1]}, not ${wanted[i][0]} to ${wanted[i][1]}`);
  });
}

// Holds a saved video's subtitle track to the recorder's cues of the same show, `wanted` (as
// cuesOf gives them): one stream of its container's codec, WebVTT in a WebM and 3GPP text
// (FFmpeg's mov_text) in an MP4, read back as those cues.
function checkSavedWords(file, wanted) {
  const kinds = execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type',
                                         '-of', 'csv=p=0', file]).toString();
  const codec = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 's',
                                         '-show_entries', 'stream=codec_name', '-of', 'csv=p=0',
                                         file]).toString();
  assert.deepEqual([kinds, codec],
                   ['video\nsubtitle\n', file.endsWith('.mp4') ? 'mov_text\n' : 'webvtt\n']);
  assertSameCues(cuesOf(file), wanted, `${file}'s track`);
}

// Waits until the browser has written `file` whole, `bytes` long.
async function downloaded(file, bytes) {
  for (let waited = 0; !(fs.existsSync(file) && fs.statSync(file).size === bytes);
       waited += 100) {
    assert.ok(waited < 10000, `no ${file} of ${bytes} bytes`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Each engine's first choice kept from the page (a page's first script), so that it takes the
// other: H.264 where VP9 is missing, VP9 where H.264 is.
const withoutVp9 = () => {
  const ask = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = (config) =>
    (config.codec.startsWith('vp09') ? Promise.resolve({ supported: false, config }) : ask(config));
};
const withoutAvc = () => {
  const ask = VideoEncoder.isConfigSupported.bind(VideoEncoder);
  VideoEncoder.isConfigSupported = (config) =>
    (config.codec.startsWith('avc1') ? Promise.resolve({ supported: false, config }) : ask(config));
};

module.exports = {
  checkSavedVideo, checkSizedVideo, checkSavedWords, cuesOf, assertSameCues, downloaded, withoutVp9,
  withoutAvc,
};
