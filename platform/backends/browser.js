// The browser backend's half in the page (platform/backends/browser.cpp calls it through
// browser_library.js). Does: the canvas each page is drawn on, the keys and touches latched as
// Escape, full screen left, and the timers the show rests in. Does not: the page's own buttons
// and texts, which page.js keeps and hears of the show's end through `ended`.
//   TavrenScreen(stage, canvas, { ended(code, escaped, report), log })
// `log`, when given (the page's ?debug), keeps each presented page's time and hash, and
// log.holdAfter = N holds the show after its N-th page until log.release().
'use strict';

function TavrenScreen(stage, canvas, hooks) {
  // The page's size is the display mode's, which the C++ half gives at each start.
  var pageWidth = 0, pageHeight = 0;
  var log = hooks.log || null;
  var context = canvas.getContext('2d', { alpha: false });
  var source = document.createElement('canvas');
  var sourceContext = source.getContext('2d', { alpha: false });
  var image = null;
  var enlarged = null, enlargedContext = null, enlargedMultiple = 0;

  var playing = false;
  var escape = false;
  var leaving = false;  // full screen left by the page itself, not by the viewer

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
    playing: function () { return playing; },
    canvasSize: function () {
      var ratio = window.devicePixelRatio || 1;
      var w = Math.round(stage.clientWidth * ratio), h = Math.round(stage.clientHeight * ratio);
      if (canvas.width !== w) canvas.width = w;
      if (canvas.height !== h) canvas.height = h;
      return [w, h];
    },
    present: function (heap, pixels, stride, x, y, width, height, multiple, smooth) {
      var d = image.data;
      for (var row = 0, t = 0; row < pageHeight; ++row) {
        for (var s = pixels + row * stride, end = s + pageWidth * 4; s < end; s += 4, t += 4) {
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
          enlarged.width = pageWidth * multiple;
          enlarged.height = pageHeight * multiple;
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
      if (log) {
        log.presents.push(performance.now());
        log.hashes.push(TavrenScreen.hashColours(d));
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
    start: function (width, height) {
      if (width !== pageWidth || height !== pageHeight) {
        pageWidth = source.width = width;
        pageHeight = source.height = height;
        image = sourceContext.createImageData(width, height);
        enlargedMultiple = 0;
      }
      escape = false;
      playing = true;
    },
    rest: function (ms, wake) {
      // Under the debug switch a test may hold the show after a chosen page, to look at it.
      if (log && log.holdAfter > 0 && log.presents.length >= log.holdAfter) {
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
      hooks.ended(code, escaped, report);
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

  return screen;
}

// FNV-1a over the colour bytes (red, green, blue) of every pixel of RGBA data, as hex.
TavrenScreen.hashColours = function (data) {
  var h = 0x811c9dc5;
  for (var i = 0; i < data.length; i += 4) {
    h = Math.imul(h ^ data[i], 16777619);
    h = Math.imul(h ^ data[i + 1], 16777619);
    h = Math.imul(h ^ data[i + 2], 16777619);
  }
  return (h >>> 0).toString(16).padStart(8, '0');
};
