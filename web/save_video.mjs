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

const kQueued = 2;  // pages the encoder may hold before the program waits for it
const kKeyEvery = 120;  // a key frame every so many pages, so that a player can seek
// The colour tags of the pages as encoded: limited-range BT.709, as the desktop's video.
const kColour = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };
const kFormats = { WebMOutputFormat, Mp4OutputFormat };

// A packed page, blue first, as planar 4:2:0 in limited-range BT.709: each chroma sample
// from the mean of its four pixels.
function toI420(heap, pixels, width, height, out) {
  const ySize = width * height, cw = width >> 1, u = ySize, v = ySize + (ySize >> 2);
  for (let row = 0; row < height; ++row) {
    for (let x = 0, s = pixels + row * width * 4, t = row * width; x < width; ++x, s += 4, ++t)
      out[t] = (16.5 + 0.1826 * heap[s + 2] + 0.6142 * heap[s + 1] + 0.0620 * heap[s]) | 0;
  }
  for (let cy = 0; cy < height >> 1; ++cy) {
    for (let cx = 0; cx < cw; ++cx) {
      const a = pixels + (cy * 2 * width + cx * 2) * 4, b = a + width * 4;
      const r = (heap[a + 2] + heap[a + 6] + heap[b + 2] + heap[b + 6]) * 0.25;
      const g = (heap[a + 1] + heap[a + 5] + heap[b + 1] + heap[b + 5]) * 0.25;
      const bl = (heap[a] + heap[a + 4] + heap[b] + heap[b + 4]) * 0.25;
      const at = cy * cw + cx;
      out[u + at] = (128.5 - 0.1006 * r - 0.3386 * g + 0.4392 * bl) | 0;
      out[v + at] = (128.5 + 0.4392 * r - 0.3989 * g - 0.0403 * bl) | 0;
    }
  }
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
// in the show, whatever the encoder makes of it; a failure of the muxer goes to `fail`.
function packetsTo(source, fail) {
  const durations = new Map();  // by time stamp, of the pages in the encoder
  let written = Promise.resolve();  // the packets handed to the muxer, in order
  return {
    // A page given to the encoder: its time stamp and duration, in microseconds.
    expect(timestamp, duration) {
      durations.set(timestamp, duration);
    },
    output(chunk, meta) {
      let packet = EncodedPacket.fromEncodedChunk(chunk);
      const lasts = durations.get(chunk.timestamp);
      durations.delete(chunk.timestamp);
      if (lasts !== undefined) packet = packet.clone({ duration: lasts / 1e6 });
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
  let i420 = null;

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
  const packets = packetsTo(source, fail);
  const encoder = new VideoEncoder({ output: packets.output, error: fail });
  encoder.addEventListener('dequeue', wakeWhenRoom);
  // Through a message rather than at once, so that the page paints its progress.
  const channel = new MessageChannel();
  channel.port1.onmessage = wakeWhenRoom;

  function encode(heap, pixels, width, height, index, durationMs) {
    // The size is the display mode's, which the first page gives.
    if (encoder.state === 'unconfigured') encoder.configure(config(choice, mode, width, height));
    if (!i420) i420 = new Uint8Array(width * height * 3 / 2);
    toI420(heap, pixels, width, height, i420);
    const frame = new VideoFrame(i420, {
      format: 'I420', codedWidth: width, codedHeight: height, timestamp,
      duration: durationMs * 1000, colorSpace: kColour });
    packets.expect(timestamp, durationMs * 1000);
    timestamp += durationMs * 1000;
    options.keyFrame = index % kKeyEvery === 0;
    encoder.encode(frame, options);
    frame.close();
    highMark = Math.max(highMark, encoder.encodeQueueSize);
  }

  return {
    // A page of the show, packed, held from the program until `wake` is called.
    add(heap, pixels, width, height, index, durationMs, wake) {
      waiting = wake;
      if (!failure) {
        try {
          encode(heap, pixels, width, height, index, durationMs);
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

// The captions' cues, as the pages come: a WebVTT track in a WebM, the only container whose
// subtitles Mediabunny writes as players read them (its MP4 holds 'wvtt', which Debian's
// FFmpeg does not take as subtitles), and in every case the .vtt offered beside the video.
// Each cue goes to the track as it ends, on its own chain, apart from the pictures'.
function captionCues(output, captions, withTrack) {
  if (!captions || !captions.any()) return null;
  const cues = captions.cues();
  const track = withTrack ? new TextSubtitleSource('webvtt') : null;
  if (track) output.addSubtitleTrack(track);
  let text = '';
  let written = Promise.resolve();
  const add = (chunk) => {
    if (!chunk) return;
    text += chunk;
    if (track) written = written.then(() => track.add(chunk));
  };
  return {
    frame(index, durationMs) { add(cues.frame(index, durationMs)); },
    async finish() {
      add(cues.webVtt());
      await written;
      if (track) track.close();
      return text;
    },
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

// Saves the show; resolves once the file is downloaded or the failure said, on the page's
// status line either way.
export async function save(Module, choice, mode, config, parts) {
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
    frame(heap, pixels, width, height, index, frames, durationMs, wake) {
      progress.max = frames;
      progress.value = index + 1;
      if (cues) cues.frame(index, durationMs);
      pages.add(heap, pixels, width, height, index, durationMs, wake);
    },
  };

  try {
    await output.start();
    const report = await Module.ccall('tavren_save', 'string', [], [], { async: true });
    if (report) throw new Error(report);
    await pages.finish();
    const words = cues ? await cues.finish() : '';
    await output.finalize();
    offerWords(parts.wordsLink, words);
    const bytes = output.target.buffer;
    const name = 'tavren.' + choice.extension;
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
