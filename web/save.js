// Save video's button, loaded with the page: the encoder the engine has, asked of WebCodecs
// (VP9, else H.264; each at a constant quantizer where the engine takes one, else at a high bit
// rate), or the button says there is none. Pressed, it loads save-video.js (save_video.mjs
// with its muxer), which saves the show. page.js calls it once the check of a show has passed:
//   TavrenSave(Module, { button, progress, status, play, busy, held, log })
// `busy(on)`, when given, hears when a save starts and ends; while `held()` is true no save
// starts (a show is being put in place). `log` (the page's ?debug) gets `saveCodec`, and `save`
// from each save. `size`, a <select>, offers the video's sizes the encoder takes (below);
// `scale` is the page's ?scale=, by which a larger frame is filled as the screen fills it.
'use strict';
/* exported TavrenSave -- page.js calls it */

function TavrenSave(Module, parts) {
  // Tried in turn, each in the modes in turn; `quantizer` on the codec's own scale, fine
  // enough for the captions' sharp edges.
  var kChoices = [
    { codec: 'vp09.00.31.08', key: 'vp9', quantizer: 16, format: 'WebMOutputFormat',
      extension: 'webm' },
    { codec: 'avc1.4d0028', key: 'avc', quantizer: 16, format: 'Mp4OutputFormat',
      extension: 'mp4' },
  ];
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

  // The first encoder and mode this engine has, or null: asked for the display mode's size, the
  // show's own, which the pages themselves give when they are saved.
  function choose() {
    var width = Module.ccall('tavren_display_width', 'number', [], []);
    var height = Module.ccall('tavren_display_height', 'number', [], []);
    if (typeof VideoEncoder === 'undefined' || !VideoEncoder.isConfigSupported)
      return Promise.resolve(null);
    var tries = [];
    kChoices.forEach(function (choice) {
      kModes.forEach(function (mode) { tries.push({ choice: choice, mode: mode }); });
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
  // the page is placed as a full screen of that size shows it.
  function sizes() {
    var width = Module.ccall('tavren_display_width', 'number', [], []);
    var height = Module.ccall('tavren_display_height', 'number', [], []);
    return [
      { text: 'at its own size, ' + width + ' × ' + height, width: width, height: height,
        suffix: '' },
      { text: 'at 720p, 1280 × 720', width: 1280, height: 720, suffix: '-720p' },
      { text: 'at 1080p, 1920 × 1080', width: 1920, height: 1080, suffix: '-1080p' },
    ];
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

  var button = parts.button;
  button.hidden = false;
  return choose().then(function (found) {
    return found ? offerSizes(found).then(function (chosen) { return [found, chosen]; })
      : [null, null];
  }).then(function (both) {
    var found = both[0], chosen = both[1];
    if (parts.log) parts.log.saveCodec = found ? found.choice.codec : null;
    if (!found) {
      button.textContent = 'Save video: this browser has no video encoder for it';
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
