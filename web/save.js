// Save video on the front page: the show rendered off screen in the WebAssembly (tavren_save,
// the recorder's memory backend and clock), each page encoded by the browser's WebCodecs
// encoder (VP9 into WebM, or H.264 into MP4 where VP9 is missing) with its own duration, muxed
// by Mediabunny (mediabunny.js beside the page, fetched only when Save is pressed), and the file
// downloaded. The program waits at each page until the encoder holds fewer than kQueued, so
// only a few pages are ever held. Where the engine has no such encoder the button says so.
//   TavrenSave(Module, { button, progress, status, play, log })
// page.js calls it once the check at load has passed. `log`, when given (the page's ?debug),
// gets `save`: the codec, the file's name and size, the time taken, and the wait's high mark.
'use strict';

function TavrenSave(Module, parts) {
  var kQueued = 2;  // pages the encoder may hold before the program waits for it
  var kKeyEvery = 120;  // a key frame every so many pages, so that a player can seek
  // The colour tags of the pages as encoded: limited-range BT.709, as the desktop's video.
  var kColour = { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false };
  // The encoders tried in turn: VP9 into WebM, else H.264 into MP4; each at a constant
  // quantizer where the engine takes one (`quantizer`, on the codec's own scale, fine enough
  // for the captions' sharp edges), else at a high variable bit rate. The show is mostly
  // still, so the file stays small.
  var kChoices = [
    { codec: 'vp09.00.31.08', key: 'vp9', quantizer: 16, format: 'WebMOutputFormat',
      extension: 'webm', type: 'video/webm' },
    { codec: 'avc1.4d0028', key: 'avc', quantizer: 16, format: 'Mp4OutputFormat',
      extension: 'mp4', type: 'video/mp4' },
  ];
  var kModes = ['quantizer', 'variable'];
  var kAskSize = [640, 480];  // the display mode's, to ask with; the pages themselves give it
  var kBitrate = 8000000;
  var button = parts.button, progress = parts.progress, status = parts.status;
  var log = parts.log || null;
  var chosen = null;  // { choice, mode }

  function config(choice, mode, width, height) {
    var c = { codec: choice.codec, width: width, height: height, bitrateMode: mode,
              latencyMode: 'quality' };
    if (mode !== 'quantizer') c.bitrate = kBitrate;
    if (choice.key === 'avc') c.avc = { format: 'avc' };  // the muxer's own framing
    return c;
  }

  // The first encoder and mode this engine has, or null.
  function choose() {
    if (typeof VideoEncoder === 'undefined' || !VideoEncoder.isConfigSupported)
      return Promise.resolve(null);
    var tries = [];
    kChoices.forEach(function (choice) {
      kModes.forEach(function (mode) { tries.push({ choice: choice, mode: mode }); });
    });
    return tries.reduce(function (found, t) {
      return found.then(function (had) {
        if (had) return had;
        return VideoEncoder.isConfigSupported(config(t.choice, t.mode, kAskSize[0], kAskSize[1]))
          .then(function (answer) { return answer.supported ? t : null; },
                function () { return null; });
      });
    }, Promise.resolve(null));
  }

  // A packed page, blue first, as planar 4:2:0 in limited-range BT.709: each chroma sample
  // from the mean of its four pixels.
  function toI420(heap, pixels, width, height, out) {
    var ySize = width * height, cw = width >> 1, u = ySize, v = ySize + (ySize >> 2);
    for (var row = 0; row < height; ++row) {
      for (var x = 0, s = pixels + row * width * 4, t = row * width; x < width; ++x, s += 4, ++t)
        out[t] = (16.5 + 0.1826 * heap[s + 2] + 0.6142 * heap[s + 1] + 0.0620 * heap[s]) | 0;
    }
    for (var cy = 0; cy < height >> 1; ++cy) {
      for (var cx = 0; cx < cw; ++cx) {
        var a = pixels + (cy * 2 * width + cx * 2) * 4, b = a + width * 4;
        var r = (heap[a + 2] + heap[a + 6] + heap[b + 2] + heap[b + 6]) * 0.25;
        var g = (heap[a + 1] + heap[a + 5] + heap[b + 1] + heap[b + 5]) * 0.25;
        var bl = (heap[a] + heap[a + 4] + heap[b] + heap[b + 4]) * 0.25;
        var at = cy * cw + cx;
        out[u + at] = (128.5 - 0.1006 * r - 0.3386 * g + 0.4392 * bl) | 0;
        out[v + at] = (128.5 + 0.4392 * r - 0.3989 * g - 0.0403 * bl) | 0;
      }
    }
  }

  function say(text, failed) {
    status.textContent = text;
    if (failed) console.error(text);
  }

  function save() {
    var from = performance.now();
    var choice = chosen.choice, mode = chosen.mode;
    var options = {};  // each page's encoding: its quantizer, and whether a key frame
    if (mode === 'quantizer') options[choice.key] = { quantizer: choice.quantizer };
    var muxer, output, source, encoder, i420 = null;
    var written = Promise.resolve();  // the packets handed to the muxer, in order
    var failure = null;
    var timestamp = 0;  // microseconds: the sum of the durations before the page
    var durations = new Map();  // by time stamp, of the pages in the encoder
    var waiting = null;  // the program's wake, while the encoder is full
    var highMark = 0;
    button.disabled = true;
    parts.play.disabled = true;
    progress.value = 0;
    progress.hidden = false;
    say('Saving the video…');

    function fail(what) {
      if (!failure) failure = what;
      if (waiting) {
        var wake = waiting;
        waiting = null;
        wake();
      }
    }
    function wakeWhenRoom() {
      if (waiting && (failure || encoder.encodeQueueSize < kQueued)) {
        var wake = waiting;
        waiting = null;
        wake();
      }
    }

    Module.tavrenSave = {
      // A page of the show, from tavren_save_frame: encoded with its duration, and the program
      // woken once the encoder has room (at once when it has).
      frame: function (heap, pixels, width, height, index, frames, durationMs, wake) {
        if (failure) {
          wake();
          return;
        }
        try {
          // The size is the display mode's, which the first page gives.
          if (encoder.state === 'unconfigured')
            encoder.configure(config(choice, mode, width, height));
          if (!i420) i420 = new Uint8Array(width * height * 3 / 2);
          toI420(heap, pixels, width, height, i420);
          var frame = new VideoFrame(i420, {
            format: 'I420', codedWidth: width, codedHeight: height, timestamp: timestamp,
            duration: durationMs * 1000, colorSpace: kColour });
          durations.set(timestamp, durationMs * 1000);
          timestamp += durationMs * 1000;
          options.keyFrame = index % kKeyEvery === 0;
          encoder.encode(frame, options);
          frame.close();
          highMark = Math.max(highMark, encoder.encodeQueueSize);
        } catch (what) {
          fail(what);
        }
        progress.max = frames;
        progress.value = index + 1;
        waiting = wake;
        // Through a message rather than at once, so that the page paints its progress.
        if (!failure && encoder.encodeQueueSize < kQueued) channel.port2.postMessage(0);
        else wakeWhenRoom();
      },
    };
    var channel = new MessageChannel();
    channel.port1.onmessage = wakeWhenRoom;

    import('./mediabunny.js').then(function (loaded) {
      muxer = loaded;
      output = new muxer.Output({ format: new muxer[choice.format](),
                                  target: new muxer.BufferTarget() });
      source = new muxer.EncodedVideoPacketSource(choice.key);
      // Time stamps in whole milliseconds, the show's clock's.
      output.addVideoTrack(source, { frameRate: 1000 });
      return output.start();
    }).then(function () {
      encoder = new VideoEncoder({
        output: function (chunk, meta) {
          // Each page's duration is the show's, whatever the encoder makes of it.
          var packet = muxer.EncodedPacket.fromEncodedChunk(chunk);
          var lasts = durations.get(chunk.timestamp);
          durations.delete(chunk.timestamp);
          if (lasts !== undefined) packet = packet.clone({ duration: lasts / 1e6 });
          written = written.then(function () { return source.add(packet, meta); });
          written.catch(fail);
        },
        error: fail,
      });
      encoder.addEventListener('dequeue', wakeWhenRoom);
      return Module.ccall('tavren_save', 'string', [], [], { async: true });
    }).then(function (report) {
      if (report) throw new Error(report);
      if (failure) throw failure;
      return encoder.flush();
    }).then(function () {
      return written;
    }).then(function () {
      if (failure) throw failure;
      return output.finalize();
    }).then(function () {
      var bytes = output.target.buffer;
      var name = 'tavren.' + choice.extension;
      var blob = new Blob([bytes], { type: choice.type });
      var address = URL.createObjectURL(blob);
      var link = document.createElement('a');
      link.href = address;
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(address); }, 60000);
      var ms = performance.now() - from;
      if (log)
        log.save = { codec: choice.codec, mode: mode, name: name, bytes: bytes.byteLength,
                     ms: ms, queuedAtMost: highMark };
      say('The video is saved as ' + name + ' (' + (bytes.byteLength / 1e6).toFixed(1) +
          ' MB, in ' + (ms / 1000).toFixed(1) + ' s).');
    }).catch(function (what) {
      var text = (what && what.message) || String(what);
      if (!/^Run-time error: /.test(text)) text = 'The video could not be saved: ' + text;
      if (log) log.save = { error: text };
      say(text, true);
    }).then(function () {
      if (encoder && encoder.state !== 'closed') encoder.close();
      Module.tavrenSave = null;
      progress.hidden = true;
      button.disabled = false;
      parts.play.disabled = false;
    });
  }

  button.hidden = false;
  return choose().then(function (found) {
    chosen = found;
    if (log) log.saveCodec = found ? found.choice.codec : null;
    if (!found) {
      button.textContent = 'Save video: this browser has no video encoder for it';
      button.disabled = true;
      return;
    }
    button.disabled = false;
    button.addEventListener('click', save);
  });
}
