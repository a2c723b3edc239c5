// Save video's button, loaded with the page: the encoder the engine has, asked of WebCodecs
// (VP9, else H.264; each at a constant quantizer where the engine takes one, else at a high bit
// rate), or the button says there is none. Pressed, it loads save-video.js (save_video.mjs
// with its muxer), which saves the show. page.js calls it once the check of a show has passed:
//   TavrenSave(Module, { button, progress, status, play, busy, held, log })
// `busy(on)`, when given, hears when a save starts and ends; while `held()` is true no save
// starts (a show is being put in place). `log` (the page's ?debug) gets `saveCodec`, and `save`
// from each save.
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
  return whenIdle().then(choose).then(function (found) {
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
        button.disabled = false;
        parts.play.disabled = false;
        if (parts.busy) parts.busy(false);
      };
      import('./save-video.js').then(function (saving) {
        return saving.save(Module, found.choice, found.mode, config, parts);
      }).catch(function (what) {  // the file itself could not be had
        var text = 'The video could not be saved: ' + ((what && what.message) || String(what));
        parts.status.textContent = text;
        console.error(text);
      }).then(done, done);
    });
  });
}
