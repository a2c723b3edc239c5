// The captions' track of the page's MP4: a 3GPP timed text ('tx3g') track, as FFmpeg's mov_text
// writes one and players read, added to the finished file. The muxer writes no such track of its
// own (its MP4 subtitles are 'wvtt', which Debian's FFmpeg does not read as subtitles), so the
// track's description goes into the file's moov, the chunk offsets of the tracks there moved by
// as much as the moov grows, and its samples into an mdat of their own at the end of the file.
// A sample is a cue's words: their UTF-8 length, 16 bits big-endian, then the bytes; the time
// between cues, and the end, an empty one.
//   const bytes = withTextTrack(mp4, cues)   cues: [{ startMs, endMs, text }], in order

const kMaxText = 0xffff;  // the longest cue a sample's length can say, in bytes
const kTimescale = 1000;  // the track's time in milliseconds, the cues' own

const latin = (type) => Uint8Array.from(type, (c) => c.charCodeAt(0));

function u16(n) { return [(n >> 8) & 0xff, n & 0xff]; }
function u32(n) { return [(n >>> 24) & 0xff, (n >>> 16) & 0xff, (n >>> 8) & 0xff, n & 0xff]; }

// A box of `type` holding `parts` (arrays of bytes, or Uint8Arrays) one after another.
function box(type, ...parts) {
  const size = 8 + parts.reduce((n, part) => n + part.length, 0);
  const bytes = new Uint8Array(size);
  bytes.set(u32(size), 0);
  bytes.set(latin(type), 4);
  let at = 8;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}
const fullBox = (type, version, flags, ...parts) =>
  box(type, [version, (flags >> 16) & 0xff, (flags >> 8) & 0xff, flags & 0xff], ...parts);

// The boxes of `bytes` from `start` to `end`: each one's type, where it starts, its header's
// length and its whole size.
function boxesIn(bytes, start, end) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const boxes = [];
  for (let at = start; at < end;) {
    if (at + 8 > end) throw new Error('the MP4 ends inside a box\'s header');
    let size = view.getUint32(at), header = 8;
    if (size === 1) {
      size = Number(view.getBigUint64(at + 8));
      header = 16;
    } else if (size === 0) {
      size = end - at;
    }
    if (size < header || at + size > end) throw new Error('the MP4 has a box past its end');
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    boxes.push({ type, at, header, size });
    at += size;
  }
  return boxes;
}
const inside = (bytes, b) => boxesIn(bytes, b.at + b.header, b.at + b.size);
const child = (bytes, b, type) => inside(bytes, b).find((c) => c.type === type);

// A cue's sample: its words cut, where they are longer than a sample can say, before a UTF-8
// sequence, never inside one.
function textSample(text) {
  let words = new TextEncoder().encode(text);
  if (words.length > kMaxText) {
    let end = kMaxText;
    while (end > 0 && (words[end] & 0xc0) === 0x80) --end;
    words = words.subarray(0, end);
  }
  const sample = new Uint8Array(2 + words.length);
  sample.set(u16(words.length), 0);
  sample.set(words, 2);
  return sample;
}

// The samples of `cues`, each with its duration: an empty one before a cue that starts later
// than the one before ended, and an empty one of no length after the last, which ends it.
function samplesOf(cues) {
  const empty = textSample('');
  const samples = [];
  let at = 0;
  for (const cue of cues) {
    const start = Math.max(at, cue.startMs), end = Math.max(start, cue.endMs);
    if (start > at) samples.push({ bytes: empty, duration: start - at });
    samples.push({ bytes: textSample(cue.text), duration: end - start });
    at = end;
  }
  samples.push({ bytes: empty, duration: 0 });
  return { samples, durationMs: at };
}

// The text track's sample description: centred at the bottom, white on a clear background, the
// default style of FFmpeg's own (font 1 at 16, no face style), its one font in the table.
function sampleEntry() {
  const font = latin('Arial');
  return box('tx3g', [0, 0, 0, 0, 0, 0], u16(1),  // reserved; the data reference
             u32(0),                      // display flags
             [1, 0xff],                   // justified: centred, at the bottom
             [0, 0, 0, 0xff],             // the background's colour, RGBA
             [0, 0, 0, 0, 0, 0, 0, 0],    // the default text box: top, left, bottom, right
             u16(0), u16(0), u16(1), [0, 16], [0xff, 0xff, 0xff, 0xff],  // the default style
             box('ftab', u16(1), u16(1), [font.length], font));
}

// The text track `trackId` of `samples`, lasting `durationMs` (`movieDuration` in the movie's
// time scale), its samples in one chunk at `chunkAt` in the file.
function textTrak(trackId, samples, durationMs, movieDuration, chunkAt) {
  const identity = [0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000].flatMap(u32);
  const tkhd = fullBox('tkhd', 0, 3, u32(0), u32(0), u32(trackId), u32(0), u32(movieDuration),
                       u32(0), u32(0), u16(0), u16(0), u16(0), u16(0), identity, u32(0), u32(0));
  const mdhd = fullBox('mdhd', 0, 0, u32(0), u32(0), u32(kTimescale), u32(durationMs),
                       u16(0x55c4), u16(0));  // 'und', no language said
  const hdlr = fullBox('hdlr', 0, 0, u32(0), latin('sbtl'), u32(0), u32(0), u32(0),
                       latin('SubtitleHandler\0'));
  const dinf = box('dinf', fullBox('dref', 0, 0, u32(1), fullBox('url ', 0, 1)));
  const runs = [];  // the durations as the time-to-sample table takes them: [count, duration]
  for (const { duration } of samples) {
    if (runs.length && runs[runs.length - 1][1] === duration) ++runs[runs.length - 1][0];
    else runs.push([1, duration]);
  }
  const stbl = box('stbl',
    fullBox('stsd', 0, 0, u32(1), sampleEntry()),
    fullBox('stts', 0, 0, u32(runs.length), runs.flat().flatMap(u32)),
    fullBox('stsc', 0, 0, u32(1), u32(1), u32(samples.length), u32(1)),
    fullBox('stsz', 0, 0, u32(0), u32(samples.length), samples.flatMap((s) => u32(s.bytes.length))),
    chunkAt > 0xffffffff
      ? fullBox('co64', 0, 0, u32(1), u32(Math.floor(chunkAt / 2 ** 32)), u32(chunkAt >>> 0))
      : fullBox('stco', 0, 0, u32(1), u32(chunkAt)));
  return box('trak', tkhd, box('mdia', mdhd, hdlr, box('minf', fullBox('nmhd', 0, 0), dinf, stbl)));
}

// The moov's tracks' chunk offsets past `from` moved on by `by`, in place.
function moveChunks(bytes, moov, from, by) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (const trak of inside(bytes, moov).filter((b) => b.type === 'trak')) {
    const mdia = child(bytes, trak, 'mdia'), minf = mdia && child(bytes, mdia, 'minf');
    const stbl = minf && child(bytes, minf, 'stbl');
    if (!stbl) throw new Error('the MP4 has a track without a sample table');
    for (const table of inside(bytes, stbl).filter((b) => b.type === 'stco' || b.type === 'co64')) {
      const wide = table.type === 'co64', first = table.at + table.header + 8;
      const count = view.getUint32(first - 4);
      for (let i = 0; i < count; ++i) {
        const at = first + i * (wide ? 8 : 4);
        const offset = wide ? Number(view.getBigUint64(at)) : view.getUint32(at);
        if (offset < from) continue;
        if (wide) view.setBigUint64(at, BigInt(offset + by));
        else if (offset + by > 0xffffffff) throw new Error('the MP4 is too large for its offsets');
        else view.setUint32(at, offset + by);
      }
    }
  }
}

// `mp4` (a whole, unfragmented MP4 file) with a text track of `cues` added: a new file.
export function withTextTrack(mp4, cues) {
  const file = new Uint8Array(mp4);
  const top = boxesIn(file, 0, file.length);
  const moovBox = top.find((b) => b.type === 'moov');
  if (!moovBox) throw new Error('the MP4 has no moov box');
  const moov = file.slice(moovBox.at, moovBox.at + moovBox.size);  // changed below, in its copy
  const whole = { at: 0, header: moovBox.header, size: moovBox.size };
  const parts = inside(moov, whole);
  if (parts.some((b) => b.type === 'mvex')) throw new Error('the MP4 is fragmented');
  const mvhd = parts.find((b) => b.type === 'mvhd');
  if (!mvhd) throw new Error('the MP4 has no movie header');
  const view = new DataView(moov.buffer);
  const wide = moov[mvhd.at + mvhd.header] === 1;  // version 1: 64-bit times
  const scaleAt = mvhd.at + mvhd.header + (wide ? 20 : 12);
  const movieScale = view.getUint32(scaleAt);
  const nextAt = mvhd.at + mvhd.size - 4;  // the next track's ID, the header's last field
  const trackId = view.getUint32(nextAt);
  view.setUint32(nextAt, trackId + 1);

  const { samples, durationMs } = samplesOf(cues);
  const movieDuration = Math.round(durationMs * movieScale / kTimescale);
  // The movie lasts as long as its longest track: the words end with the pictures, or before.
  if (wide && view.getBigUint64(scaleAt + 4) < BigInt(movieDuration))
    view.setBigUint64(scaleAt + 4, BigInt(movieDuration));
  else if (!wide && view.getUint32(scaleAt + 4) < movieDuration)
    view.setUint32(scaleAt + 4, movieDuration);
  const sized = textTrak(trackId, samples, durationMs, movieDuration, 0);
  const grown = moovBox.header === 8 ? 0 : 8;  // a 64-bit size comes back as 32 bits
  const moovSize = moovBox.size + sized.length - grown;
  const by = moovSize - moovBox.size;
  moveChunks(moov, whole, moovBox.at + moovBox.size, by);
  const after = file.subarray(moovBox.at + moovBox.size);
  const mdatAt = moovBox.at + moovSize + after.length;
  const trak = textTrak(trackId, samples, durationMs, movieDuration, mdatAt + 8);
  const samplesSize = samples.reduce((n, s) => n + s.bytes.length, 0);

  const out = new Uint8Array(mdatAt + 8 + samplesSize);
  out.set(file.subarray(0, moovBox.at), 0);
  out.set(u32(moovSize), moovBox.at);
  out.set(latin('moov'), moovBox.at + 4);
  out.set(moov.subarray(moovBox.header), moovBox.at + 8);
  out.set(trak, moovBox.at + moovSize - trak.length);
  out.set(after, moovBox.at + moovSize);
  out.set(u32(8 + samplesSize), mdatAt);
  out.set(latin('mdat'), mdatAt + 4);
  let at = mdatAt + 8;
  for (const { bytes } of samples) {
    out.set(bytes, at);
    at += bytes.length;
  }
  return out;
}
