// The page around the show: fetches the bitmaps into the program's directory, starts the
// show from the Play button (full screen where the browser allows it), and is the browser's
// half of the backend: the canvas, the keys and the timers the show rests in. ?scale=integer
// or nearest chooses the scaling as the desktop's --scale does. With ?debug in
// the address, every presented page's hash and time are kept in window.tavrenLog, and
// tavrenLog.holdAfter = N holds the show after its N-th page until tavrenLog.release().
'use strict';

var Module = (function () {
  var kWidth = 640, kHeight = 480;
  var kFiles = ['tavren1.bmp', 'tavren2.bmp'];
  var kDirectory = '/tavren';
  var query = new URLSearchParams(location.search);
  var debug = query.has('debug');
  var scale = query.get('scale') || 'sharp';  // as the desktop's --scale

  var front = document.getElementById('front');
  var button = document.getElementById('play');
  var status = document.getElementById('status');
  var stage = document.getElementById('stage');
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', { alpha: false });
  var source = document.createElement('canvas');
  source.width = kWidth;
  source.height = kHeight;
  var sourceContext = source.getContext('2d', { alpha: false });
  var image = sourceContext.createImageData(kWidth, kHeight);
  var enlarged = null, enlargedContext = null, enlargedMultiple = 0;

  var playing = false;
  var escape = false;
  var leaving = false;  // full screen left by the page itself, not by the viewer
  var log = { presents: [], hashes: [], ended: [] };
  if (debug) window.tavrenLog = log;
  log.hashColours = hashColours;  // for a test's screenshots

  // FNV-1a over the colour bytes (red, green, blue) of every pixel, as hex.
  function hashColours(data) {
    var h = 0x811c9dc5;
    for (var i = 0; i < data.length; i += 4) {
      h = Math.imul(h ^ data[i], 16777619);
      h = Math.imul(h ^ data[i + 1], 16777619);
      h = Math.imul(h ^ data[i + 2], 16777619);
    }
    return (h >>> 0).toString(16).padStart(8, '0');
  }

  // A wake from a message rather than straight from the timer: browsers hold a timer set in a
  // timer's callback to 4 ms after a few in a row, which would lengthen every frame.
  var channel = new MessageChannel();
  var waking = null;
  channel.port1.onmessage = function () {
    var wake = waking;
    waking = null;
    if (wake) wake();
  };

  var screen = {
    canvasSize: function () {
      var ratio = window.devicePixelRatio || 1;
      var w = Math.round(stage.clientWidth * ratio), h = Math.round(stage.clientHeight * ratio);
      if (canvas.width !== w) canvas.width = w;
      if (canvas.height !== h) canvas.height = h;
      return [w, h];
    },
    present: function (heap, pixels, stride, x, y, width, height, multiple, smooth) {
      var d = image.data;
      for (var row = 0, t = 0; row < kHeight; ++row) {
        for (var s = pixels + row * stride, end = s + kWidth * 4; s < end; s += 4, t += 4) {
          d[t] = heap[s + 2];
          d[t + 1] = heap[s + 1];
          d[t + 2] = heap[s];
          d[t + 3] = 255;
        }
      }
      sourceContext.putImageData(image, 0, 0);
      var from = source;
      if (multiple > 1) {
        if (enlargedMultiple !== multiple) {
          enlarged = document.createElement('canvas');
          enlarged.width = kWidth * multiple;
          enlarged.height = kHeight * multiple;
          enlargedContext = enlarged.getContext('2d', { alpha: false });
          enlargedMultiple = multiple;
        }
        enlargedContext.imageSmoothingEnabled = false;
        enlargedContext.drawImage(source, 0, 0, enlarged.width, enlarged.height);
        from = enlarged;
      }
      context.fillStyle = '#000';
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.imageSmoothingEnabled = smooth !== 0;
      context.drawImage(from, x, y, width, height);
      if (debug) {
        log.presents.push(performance.now());
        log.hashes.push(hashColours(d));
      }
    },
    leaveFullScreen: function () {
      if (document.fullscreenElement) {
        leaving = true;
        document.exitFullscreen().catch(function () {});
      }
    },
    takeEscape: function () {
      var pressed = escape;
      escape = false;
      return pressed;
    },
    start: function () {
      escape = false;
      playing = true;
    },
    rest: function (ms, wake) {
      // Under the debug switch a test may hold the show after a chosen page, to look at it.
      if (debug && log.holdAfter > 0 && log.presents.length >= log.holdAfter) {
        log.holdAfter = 0;
        log.heldAt = log.presents.length;
        log.release = function () {
          log.release = null;
          screen.rest(ms, wake);
        };
        return;
      }
      setTimeout(function () {
        waking = wake;
        channel.port2.postMessage(0);
      }, ms);
    },
    ended: function (code, escaped, report) {
      playing = false;
      screen.leaveFullScreen();
      stage.hidden = true;
      front.hidden = false;
      if (code !== 0) {
        status.textContent = report;
        console.error(report);
      } else {
        status.textContent = escaped ? 'The show was ended by Escape.' : 'The show has ended.';
      }
      log.ended.push({ status: code, escaped: escaped, report: report,
                       at: performance.now() });
      button.textContent = 'Play again';
      button.hidden = false;
      button.focus();
    },
  };

  document.addEventListener('keydown', function (event) {
    if (playing && event.key === 'Escape') {
      escape = true;
      event.preventDefault();
    }
  });
  // Browsers leave full screen on Escape themselves and may keep the key from the page.
  document.addEventListener('fullscreenchange', function () {
    if (document.fullscreenElement) return;
    if (playing && !leaving) escape = true;
    leaving = false;
  });
  // Phones have no Escape key: a tap ends the show.
  stage.addEventListener('pointerdown', function () {
    if (playing) escape = true;
  });

  button.addEventListener('click', function () {
    log.clicked = performance.now();
    front.hidden = true;
    stage.hidden = false;
    var play = function () {
      var run = Module.ccall('tavren_play', 'number', ['string'], [scale], { async: true });
      if (run && run.catch) run.catch(broken);
    };
    // Where full screen is refused the show plays in the page.
    if (stage.requestFullscreen) {
      stage.requestFullscreen().then(play, play);
    } else {
      play();
    }
  });

  // The WebAssembly itself failed (a trap, memory exhausted): the show cannot go on, nor play
  // again in this page.
  var aborted = false;
  function broken(what) {
    if (aborted) return;
    aborted = true;
    var report = 'Run-time error: ' + ((what && what.message) || String(what));
    if (playing) screen.ended(1, false, report);
    else console.error(report);
    status.textContent = report + ' (reload the page to play again)';
    button.hidden = true;
  }

  // A trap in the show's WebAssembly while it runs from a timer reaches no caller but the page.
  window.addEventListener('error', function (event) {
    if (playing) broken(event.error || event.message);
  });

  // The bitmaps are fetched before the show can start; a file that cannot be had is left out,
  // and the show reports it at the setup step that opens it, as on the desktop.
  function fetchFiles() {
    FS.mkdir(kDirectory);
    return Promise.all(kFiles.map(function (name) {
      return fetch(name).then(function (response) {
        if (!response.ok) return null;
        return response.arrayBuffer().then(function (bytes) {
          FS.writeFile(kDirectory + '/' + name, new Uint8Array(bytes));
        });
      }).catch(function () { return null; });
    }));
  }

  return {
    tavren: screen,
    onAbort: broken,
    onRuntimeInitialized: function () {
      fetchFiles().then(function () {
        status.textContent = '';
        button.disabled = false;
        button.focus();
      });
    },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
  };
})();
