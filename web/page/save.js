// Save video's button, loaded with the page: the encoder the engine does best, asked of
// WebCodecs (VP9, else H.264, but H.264 first in Firefox, whose VP9 keeps its own quality; each
// at a constant quantizer where the engine takes one, else at a high bit rate). Where a video
// cannot be saved (the single file, which has no save-video.js; an insecure address, where
// browsers give no WebCodecs; no encoder) the button says why. Pressed, it loads save-video.js
// (save_video.mjs with its muxer), which saves the show. page.js calls it once the check of a show has passed:
//   TavrenSave(Module, { button, progress, status, play, busy, held, log })
// `busy(on)`, when given, hears when a save starts and ends; while `held()` is true no save
// starts (a show is being put in place). `log` (the page's ?debug) gets `saveCodec`, and `save`
// from each save. `size`, a <select>, offers the video's sizes the encoder takes (below);
// `scale` is the page's ?scale=, by which a larger frame is filled as the screen fills it.
'use strict';
/* exported TavrenSave -- page.js calls it */

function TavrenSave(Module, parts) {
  // Tried in the engine's order, each in the modes in turn; `quantizer` on the codec's own
  // scale, fine enough for the captions' sharp edges.
  var kChoices = {
    vp9: { codec: 'vp09.00.31.08', key: 'vp9', quantizer: 16, format: 'WebMOutputFormat',
           extension: 'webm' },
    avc: { codec: 'avc1.4d0028', key: 'avc', quantizer: 16, format: 'Mp4OutputFormat',
           extension: 'mp4' },
  };
  // Firefox's VP9 encoder takes neither a quantizer nor a bit rate (some 37 dB at the captions'
  // edges, and five times the time), while its H.264 keeps to them; elsewhere VP9 makes the
  // smaller, sharper file. No setting tells them apart, so the engine is asked by its name.
  var kOrder = /\bFirefox\//.test(navigator.userAgent) ? ['avc', 'vp9'] : ['vp9', 'avc'];
  var kModes = ['quantizer', 'variable'];
  var kBitrate = 8000000;  // the show is mostly still, so the file stays small

  // The encoder's settings, for `choice` in `mode`.
  function config(choice, mode, width, height) {
    var c = { codec: choice.codec, width: width, height: height, bitrateMode: mode,
              latencyMode: 'quality' };
    if (mode !== 'quantizer') c.bitrate = kBitrate;
    if (choice.key === 'avc') c.avc = { format: 'avc' };  // the muxer's own framing
    return c;
  }

  var kNoEncoder = 'Save video: this browser has no video encoder for it';
  // Why no video can be saved here, in plain words, or null where it may be.
  function unavailable() {
    if (Module.singleFile)
      return 'Save video: not from the single file; the page served by tools/web saves it';
    // Browsers give WebCodecs only to a secure context.
    if (!window.isSecureContext)
      return 'Save video: not at this plain http:// address; browsers encode video only for ' +
             'https:// addresses, or on the machine itself at 127.0.0.1';
    if (typeof VideoEncoder === 'undefined' || !VideoEncoder.isConfigSupported)
      return kNoEncoder;
    return null;
  }

  // The first encoder and mode this engine has, in its order, or null: asked for the display
  // mode's size, the show's own, which the pages themselves give when they are saved.
  function choose() {
    var width = Module.ccall('tavren_display_width', 'number', [], []);
    var height = Module.ccall('tavren_display_height', 'number', [], []);
    var tries = [];
    kOrder.forEach(function (key) {
      kModes.forEach(function (mode) { tries.push({ choice: kChoices[key], mode: mode }); });
    });
    return tries.reduce(function (found, t) {
      return found.then(function (had) {
        if (had) return had;
        return VideoEncoder.isConfigSupported(config(t.choice, t.mode, width, height))
          .then(function (answer) { return answer.supported ? t : null; },
                function () { return null; });
      });
    }, Promise.resolve(null));
  }

  // The sizes offered: the page's own, and the two that players and video sites expect, where
  // the page is placed as a full screen of that size shows it; their frames are the
  // WebAssembly's, as show-record's --size names them.
  function sizes() {
    var width = Module.ccall('tavren_display_width', 'number', [], []);
    var height = Module.ccall('tavren_display_height', 'number', [], []);
    return [
      { text: 'at its own size, ' + width + ' × ' + height, width: width, height: height,
        suffix: '' },
    ].concat(['720p', '1080p'].map(function (name) {
      var w = Module.ccall('tavren_video_width', 'number', ['string'], [name]);
      var h = Module.ccall('tavren_video_height', 'number', ['string'], [name]);
      return { text: 'at ' + name + ', ' + w + ' × ' + h, width: w, height: h, suffix: '-' + name };
    }));
  }

  // Each size the encoder `found` takes, offered in `parts.size`; the page's own always.
  function offerSizes(found) {
    var all = sizes();
    return Promise.all(all.map(function (size, i) {
      if (i === 0) return true;
      return VideoEncoder.isConfigSupported(config(found.choice, found.mode, size.width,
                                                   size.height))
        .then(function (answer) { return answer.supported; }, function () { return false; });
    })).then(function (taken) {
      var offered = all.filter(function (size, i) { return taken[i]; });
      var select = parts.size;
      if (select) {
        offered.forEach(function (size, i) {
          var option = document.createElement('option');
          option.value = String(i);
          option.textContent = size.text;
          select.appendChild(option);
        });
        select.hidden = offered.length < 2;
      }
      if (parts.log) parts.log.saveSizes = offered.map(function (size) { return size.suffix; });
      return function () { return offered[select ? Number(select.value) || 0 : 0]; };
    });
  }

  // Asking the engine for its encoders can hold the thread for a good part of a second where
  // it first wakes its media stack: it is asked once the page is idle after Play is enabled,
  // so that a click on Play is never held behind it.
  function whenIdle() {
    return new Promise(function (resolve) {
      if (window.requestIdleCallback) window.requestIdleCallback(resolve, { timeout: 1000 });
      else setTimeout(resolve, 50);
    });
  }

  var button = parts.button;
  button.hidden = false;
  var why = unavailable();
  return (why ? Promise.resolve(null) : whenIdle().then(choose)).then(function (found) {
    return found ? offerSizes(found).then(function (chosen) { return [found, chosen]; })
      : [null, null];
  }).then(function (both) {
    var found = both[0], chosen = both[1];
    if (parts.log) parts.log.saveCodec = found ? found.choice.codec : null;
    if (!found) {
      button.textContent = why || kNoEncoder;
      button.disabled = true;
      return;
    }
    button.disabled = false;
    button.addEventListener('click', function () {
      if (parts.held && parts.held()) return;
      button.disabled = true;
      parts.play.disabled = true;
      if (parts.busy) parts.busy(true);
      var done = function () {
        if (parts.size) parts.size.disabled = false;
        button.disabled = false;
        parts.play.disabled = false;
        if (parts.busy) parts.busy(false);
      };
      var size = chosen();
      if (parts.size) parts.size.disabled = true;
      import('./save-video.js').then(function (saving) {
        return saving.save(Module, found.choice, found.mode, config, parts, size);
      }).catch(function (what) {  // the file itself could not be had
        var text = 'The video could not be saved: ' + ((what && what.message) || String(what));
        parts.status.textContent = text;
        console.error(text);
      }).then(done, done);
    });
  });
}
