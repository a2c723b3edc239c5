// Save video's saving, loaded when it is pressed (bundled with its muxer into save-video.js by
// web/CMakeLists.txt): the show rendered off screen in the WebAssembly (tavren_save, the
// recorder's memory backend and clock), each page encoded by the encoder save.js chose with its
// own duration, muxed by Mediabunny into WebM or MP4, and the file downloaded. The program waits
// at each page until the encoder holds fewer than kQueued, so only a few pages are ever held.
// `parts.log`, when given (the page's ?debug), gets `save`: the codec, the mode, the file's
// name and size, the time taken, and the most pages the encoder held.
import {
  BufferTarget,
  EncodedPacket,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
  TextSubtitleSource,
  WebMOutputFormat,
} from 'mediabunny';
import { withTextTrack } from './mp4_text_track.mjs';

const kQueued = 2;  // pages the encoder may hold before the program waits for it
const kKeyEvery = 120;  // a key frame every so many pages, so that a player can seek
// The colour tags of the pages as encoded: limited-range BT.709, as the desktop's video.
const kColour = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };
const kFormats = { WebMOutputFormat, Mp4OutputFormat };

// A page of the show as the encoder takes it: the WebAssembly hands each one over already in
// planar 4:2:0, limited-range BT.709 (web/wasm/i420.cpp), which the frame is tagged as, so
// that the encoder converts nothing and every engine encodes the same samples.
function pageFrame(heap, i420, width, height, timestamp, duration) {
  const bytes = heap.subarray(i420, i420 + width * height * 3 / 2);
  return new VideoFrame(bytes, { format: 'I420', codedWidth: width, codedHeight: height,
                                 timestamp, duration, colorSpace: kColour });
}

// A VP9 key frame's header says the pages' colour space, BT.709, where the encoder left it
// unknown (Firefox's does, whatever the frames say): a player reads it from there rather than
// from the file's track. In profile 0 it is the top three bits after the frame's first byte and
// its sync code; the packet comes back as it was where it is anything else.
const kVp9Sync = [0x49, 0x83, 0x42];
const kVp9Unknown = 0, kVp9Bt709 = 2;
function withColourSpace(packet, codecKey) {
  const d = packet.data;
  const profile0Key = (d[0] & 0xfc) === 0x80 && kVp9Sync.every((b, i) => d[1 + i] === b);
  if (codecKey !== 'vp9' || packet.type !== 'key' || d.length < 5 || !profile0Key ||
      d[4] >> 5 !== kVp9Unknown) return packet;
  const data = d.slice();
  data[4] = (kVp9Bt709 << 5) | (data[4] & 0x1f);
  return packet.clone({ data });
}

// An H.264 track's description (its avcC record) made from the parameter sets that a key frame
// carries in the stream, `data`, NAL units each after a 4-byte length as the encoder was asked
// for: so the record says what the stream says. Firefox's repeats each set's first byte, which
// decoders read as a broken set. Null where the frame carries none.
function avcDescription(data) {
  const sets = { 7: [], 8: [] };  // sequence and picture parameter sets
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  for (let at = 0; at + 4 < data.length;) {
    const size = view.getUint32(at);
    const unit = data.subarray(at + 4, at + 4 + size);
    if (unit.length !== size || size === 0) break;
    if (sets[unit[0] & 0x1f]) sets[unit[0] & 0x1f].push(unit);
    at += 4 + size;
  }
  const [sps, pps] = [sets[7], sets[8]];
  if (!sps.length || !pps.length || sps[0].length < 4) return null;
  const bytes = [1, sps[0][1], sps[0][2], sps[0][3], 0xfc | 3, 0xe0 | sps.length];
  const add = (unit) => bytes.push(unit.length >> 8, unit.length & 0xff, ...unit);
  sps.forEach(add);
  bytes.push(pps.length);
  pps.forEach(add);
  return new Uint8Array(bytes);
}

// The track's description as the muxer takes it, from the encoder's: with the pages' colour
// tags, which some encoders leave out (Firefox's VP9), and for H.264 with the stream's own
// parameter sets.
function trackConfig(decoderConfig, packet, codecKey) {
  const config = { ...decoderConfig, colorSpace: kColour };
  const description = codecKey === 'avc' && packet.type === 'key' && avcDescription(packet.data);
  if (description) config.description = description;
  return config;
}

// The muxer's output for `choice`, in memory, and the source of its one video track.
function openOutput(choice) {
  const output = new Output({ format: new kFormats[choice.format](), target: new BufferTarget() });
  const source = new EncodedVideoPacketSource(choice.key);
  // Time stamps in whole milliseconds, the show's clock's.
  output.addVideoTrack(source, { frameRate: 1000 });
  return { output, source };
}

// The encoder's packets handed to the muxer's `source` in order, each with its page's duration
// in the show, whatever the encoder makes of it, and the track described by trackConfig; a
// failure of the muxer goes to `fail`.
function packetsTo(source, codecKey, fail) {
  const durations = new Map();  // by time stamp, of the pages in the encoder
  let written = Promise.resolve();  // the packets handed to the muxer, in order
  return {
    // A page given to the encoder: its time stamp and duration, in microseconds.
    expect(timestamp, duration) {
      durations.set(timestamp, duration);
    },
    output(chunk, meta) {
      let packet = withColourSpace(EncodedPacket.fromEncodedChunk(chunk), codecKey);
      const lasts = durations.get(chunk.timestamp);
      durations.delete(chunk.timestamp);
      if (lasts !== undefined) packet = packet.clone({ duration: lasts / 1e6 });
      if (meta && meta.decoderConfig)
        meta = { ...meta, decoderConfig: trackConfig(meta.decoderConfig, packet, codecKey) };
      written = written.then(() => source.add(packet, meta));
      written.catch(fail);
    },
    written: () => written,
  };
}

// The encoder save.js chose, configured at the first page: each page is encoded and its packet
// handed on to `source`. The program waits at each page until the encoder holds fewer than
// kQueued; the first failure, the encoder's or the muxer's, wakes it too, and is kept for
// finish().
function pageEncoder(source, choice, mode, config) {
  const options = {};  // each page's encoding: its quantizer, and whether a key frame
  if (mode === 'quantizer') options[choice.key] = { quantizer: choice.quantizer };
  let failure = null;
  let timestamp = 0;  // microseconds: the sum of the durations before the page
  let waiting = null;  // the program's wake, while the encoder is full
  let highMark = 0;

  function wakeWhenRoom() {
    if (waiting && (failure || encoder.encodeQueueSize < kQueued)) {
      const wake = waiting;
      waiting = null;
      wake();
    }
  }
  function fail(what) {
    if (!failure) failure = what;
    wakeWhenRoom();
  }
  const packets = packetsTo(source, choice.key, fail);
  const encoder = new VideoEncoder({ output: packets.output, error: fail });
  encoder.addEventListener('dequeue', wakeWhenRoom);
  // Through a message rather than at once, so that the page paints its progress.
  const channel = new MessageChannel();
  channel.port1.onmessage = wakeWhenRoom;

  function encode(heap, i420, width, height, index, durationMs) {
    // The size is the display mode's, which the first page gives.
    if (encoder.state === 'unconfigured') encoder.configure(config(choice, mode, width, height));
    const frame = pageFrame(heap, i420, width, height, timestamp, durationMs * 1000);
    packets.expect(timestamp, durationMs * 1000);
    timestamp += durationMs * 1000;
    options.keyFrame = index % kKeyEvery === 0;
    encoder.encode(frame, options);
    frame.close();
    highMark = Math.max(highMark, encoder.encodeQueueSize);
  }

  return {
    // A page of the show (at `i420` in the WebAssembly's `heap`), held from the program until
    // `wake` is called.
    add(heap, i420, width, height, index, durationMs, wake) {
      waiting = wake;
      if (!failure) {
        try {
          encode(heap, i420, width, height, index, durationMs);
        } catch (what) {
          failure = failure || what;
        }
      }
      if (!failure && encoder.encodeQueueSize < kQueued) channel.port2.postMessage(0);
      else wakeWhenRoom();
    },
    // Once the program has given its last page: every packet with the muxer, or the failure.
    async finish() {
      if (failure) throw failure;
      await encoder.flush();
      await packets.written();
      if (failure) throw failure;
    },
    highMark: () => highMark,
    close() {
      if (encoder.state !== 'closed') encoder.close();
      channel.port1.close();
    },
  };
}

// The captions' cues, as the pages come: in a WebM a WebVTT track, which Mediabunny writes as
// players read it, each cue going to it as it ends, on its own chain, apart from the pictures';
// in an MP4 a 3GPP text track (mp4_text_track.mjs), added to the finished file, as Mediabunny's
// own MP4 subtitles are 'wvtt', which Debian's FFmpeg does not take as subtitles; and in every
// case the .vtt offered beside the video.
function captionCues(output, captions, inWebM) {
  if (!captions || !captions.any()) return null;
  const cues = captions.cues();
  const track = inWebM ? new TextSubtitleSource('webvtt') : null;
  if (track) output.addSubtitleTrack(track);
  let text = '';
  const timed = [];  // every cue, for the MP4's track
  let written = Promise.resolve();
  const add = (said) => {
    if (!said) return;
    text += said.webVtt;
    timed.push(said.cue);
    if (track) written = written.then(() => track.add(said.webVtt));
  };
  return {
    frame(index, durationMs) { add(cues.frame(index, durationMs)); },
    async finish() {
      add(cues.end());
      await written;
      if (track) track.close();
      return text;
    },
    // The finished file `bytes` with the cues' track, where it is an MP4.
    withTrack: (bytes) => (inWebM ? bytes : withTextTrack(new Uint8Array(bytes), timed)),
  };
}

// The .vtt of the video just saved, offered by the page's link.
function offerWords(link, text) {
  if (!link) return;
  if (link.href) URL.revokeObjectURL(link.href);
  link.removeAttribute('href');
  link.hidden = !text;
  if (text) link.href = URL.createObjectURL(new Blob([text], { type: 'text/vtt' }));
}

// `bytes` downloaded as the file `name`, by a link clicked for it.
function download(bytes, name, type) {
  const address = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = address;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 60000);
}

// Saves the show, its frames of `size` (save.js's sizes: the page's own, or the page placed on a
// larger frame by the WebAssembly, with the page's `parts.scale`); resolves once the file is
// downloaded or the failure said, on the page's status line either way.
export async function save(Module, choice, mode, config, parts, size) {
  const from = performance.now();
  const { progress, status, log } = parts;
  const { output, source } = openOutput(choice);
  const cues = captionCues(output, parts.captions, choice.format === 'WebMOutputFormat');
  offerWords(parts.wordsLink, '');
  progress.value = 0;
  progress.hidden = false;
  status.textContent = 'Saving the video…';
  const pages = pageEncoder(source, choice, mode, config);
  // The pages of the show, from tavren_save_frame.
  Module.tavrenSave = {
    frame(heap, i420, width, height, index, frames, durationMs, wake) {
      progress.max = frames;
      progress.value = index + 1;
      if (cues) cues.frame(index, durationMs);
      pages.add(heap, i420, width, height, index, durationMs, wake);
    },
  };

  try {
    await output.start();
    const report = await Module.ccall('tavren_save', 'string', ['number', 'number', 'string'],
                                      [size.width, size.height, parts.scale || ''],
                                      { async: true });
    if (report) throw new Error(report);
    await pages.finish();
    const words = cues ? await cues.finish() : '';
    await output.finalize();
    offerWords(parts.wordsLink, words);
    const bytes = cues ? cues.withTrack(output.target.buffer) : output.target.buffer;
    const name = 'tavren' + size.suffix + '.' + choice.extension;
    download(bytes, name, 'video/' + choice.extension);
    const ms = performance.now() - from;
    if (log) log.save = { codec: choice.codec, mode, name, bytes: bytes.byteLength, ms,
                          queuedAtMost: pages.highMark() };
    status.textContent = `The video is saved as ${name} (` +
      `${(bytes.byteLength / 1e6).toFixed(1)} MB, in ${(ms / 1000).toFixed(1)} s).`;
  } catch (what) {
    let text = (what && what.message) || String(what);
    if (!/^Run-time error: /.test(text)) text = 'The video could not be saved: ' + text;
    if (log) log.save = { error: text };
    status.textContent = text;
    console.error(text);
  } finally {
    pages.close();
    Module.tavrenSave = null;
    progress.hidden = true;
  }
}
