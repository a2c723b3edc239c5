// The page's MP4 text track (web/save/mp4_text_track.mjs) added to MP4 files that FFmpeg wrote,
// with their moov first and last: ffmpeg reads the cues back as SubRip, exactly, at their times;
// the pictures decode as they did before, every chunk where its table says; and a cue longer
// than a sample can say is cut before a UTF-8 sequence, not inside one. No browser: run once,
// with ENGINE node, by web/tests/run.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tavren-mp4-track-'));
const at = (name) => path.join(scratch, name);
let withTextTrack;

// Five seconds of pictures at 10 a second, H.264, the moov where `movflags` puts it.
const kFiles = [['moov last', 'last.mp4', []],
                ['moov first', 'first.mp4', ['-movflags', '+faststart']]];

before(async () => {
  ({ withTextTrack } = await import(path.join(__dirname, '..', 'save', 'mp4_text_track.mjs')));
  for (const [, name, movflags] of kFiles)
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i',
                            'testsrc=size=64x48:rate=10:duration=5', '-c:v', 'libx264', '-pix_fmt',
                            'yuv420p', ...movflags, at(name)]);
});

after(() => fs.rmSync(scratch, { recursive: true, force: true }));

// The file's first subtitle track as ffmpeg reads it into SubRip, and its pictures' hash.
const srtOf = (file) => execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:s:0', '-f',
                                                'srt', '-'], { maxBuffer: 1 << 24 }).toString();
const picturesOf = (file) => execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:v:0',
                                                     '-f', 'md5', '-']).toString();
const time = (ms) => new Date(ms).toISOString().slice(11, 23).replace('.', ',');
const srt = (cues) => cues.map((c, i) => `${i + 1}\n${time(c.startMs)} --> ${time(c.endMs)}\n` +
                                          `${c.text}\n\n`).join('');

// A gap before the first, two back to back, a gap before the last; right to left, and words a
// subtitle format would take for markup, which the track carries as they stand.
const kCues = [
  { startMs: 1000, endMs: 2040, text: 'The first caption' },
  { startMs: 2040, endMs: 3111, text: '\u05e9\u05dc\u05d5\u05dd, \u05e2\u05d5\u05dc\u05dd' },
  { startMs: 3500, endMs: 4999, text: 'Fish & chips <b> {\\an8}' },
];

// The samples of the file's text track, read from its sample table as a player reads them:
// each sample's size (stsz), its chunk's offset (stco or co64) and the samples of each chunk
// (stsc), then its bytes in the file.
function textSamples(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const boxes = (from, to) => {
    const found = {};
    for (let at = from; at < to;) {
      const size = view.getUint32(at), type = bytes.subarray(at + 4, at + 8).toString('latin1');
      (found[type] ??= []).push({ at: at + 8, end: at + size });
      at += size;
    }
    return found;
  };
  const [moov] = boxes(0, bytes.length).moov;
  for (const trak of boxes(moov.at, moov.end).trak) {
    const [mdia] = boxes(trak.at, trak.end).mdia;
    const inMdia = boxes(mdia.at, mdia.end);
    if (bytes.subarray(inMdia.hdlr[0].at + 8, inMdia.hdlr[0].at + 12).toString() !== 'sbtl') continue;
    const [minf] = inMdia.minf, [stbl] = boxes(minf.at, minf.end).stbl;
    const table = boxes(stbl.at, stbl.end);
    const sizes = [], offsets = [], chunks = [];
    const stsz = table.stsz[0].at, count = view.getUint32(stsz + 8);
    for (let i = 0; i < count; ++i)
      sizes.push(view.getUint32(stsz + 4) || view.getUint32(stsz + 12 + 4 * i));
    const wide = table.co64 !== undefined, stco = (wide ? table.co64 : table.stco)[0].at;
    for (let i = 0; i < view.getUint32(stco + 4); ++i)
      offsets.push(wide ? Number(view.getBigUint64(stco + 8 + 8 * i))
                        : view.getUint32(stco + 8 + 4 * i));
    const stsc = table.stsc[0].at;
    for (let i = 0; i < view.getUint32(stsc + 4); ++i)
      chunks.push([view.getUint32(stsc + 8 + 12 * i), view.getUint32(stsc + 12 + 12 * i)]);
    const samples = [];
    for (let chunk = 1, run = 0; chunk <= offsets.length; ++chunk) {
      if (run + 1 < chunks.length && chunks[run + 1][0] === chunk) ++run;
      for (let i = 0, at = offsets[chunk - 1]; i < chunks[run][1]; ++i) {
        const size = sizes[samples.length];
        samples.push(bytes.subarray(at, at + size));
        at += size;
      }
    }
    return samples;
  }
  throw new Error('no text track');
}

// Each sample is its words' UTF-8 length in two bytes, big-endian, then those bytes as they
// stand; the time between cues an empty one. ffmpeg's reader takes the shorter of that length
// and the sample's, so a length too long or in the other order reads back the same; a player
// that trusts it does not.
function assertSamplesSay(file, texts) {
  const said = [];
  for (const sample of textSamples(fs.readFileSync(file))) {
    assert.ok(sample.length >= 2);
    assert.equal(sample.readUInt16BE(0), sample.length - 2, 'a sample\'s length');
    if (sample.length > 2) said.push(sample.subarray(2).toString());
  }
  assert.deepEqual(said, texts);
}

for (const [what, name] of kFiles)
  test(`an MP4 with its ${what} carries the cues as a tx3g track, its pictures as they were`,
       () => {
    const file = at('words-' + name);
    fs.writeFileSync(file, withTextTrack(fs.readFileSync(at(name)), kCues));
    assert.equal(execFileSync('ffprobe', ['-v', 'error', '-show_entries',
                                          'stream=codec_type,codec_tag_string', '-of', 'csv=p=0',
                                          file]).toString(), 'video,avc1\nsubtitle,tx3g\n');
    assert.equal(srtOf(file), srt(kCues));
    assertSamplesSay(file, kCues.map((c) => c.text));
    assert.equal(picturesOf(file), picturesOf(at(name)));
  });

test('a cue longer than a sample can say is cut before a UTF-8 sequence, not inside one', () => {
  // 17,500 emoji of 4 bytes: 65,535 bytes would end 3 bytes into the 16,384th.
  const long = '\u{1F600}'.repeat(17500);
  const file = at('long.mp4');
  fs.writeFileSync(file, withTextTrack(fs.readFileSync(at('last.mp4')),
                                       [{ startMs: 0, endMs: 1000, text: long }]));
  assert.equal(srtOf(file), srt([{ startMs: 0, endMs: 1000, text: '\u{1F600}'.repeat(16383) }]));
  assertSamplesSay(file, ['\u{1F600}'.repeat(16383)]);
});
