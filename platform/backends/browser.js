// The browser backend's half in the page (platform/backends/browser.cpp calls it through
// browser_library.js). Does: the canvas each page is drawn on, the front page's still as an
// image, the keys, touches and full-screen changes latched as Escape with the road each came
// by, and the timers the show rests in. Does not: the page's own buttons and texts, which
// page.js keeps and hears of the show's end through `ended`.
//   TavrenScreen(stage, canvas, { ended(code, how, report), still(imageData), presented(index),
//                                 log })
// `how` is how a viewer ended the show: 'Escape', 'a tap' or 'leaving full screen'; null when
// the show ended by itself or by an error. `presented`, when given, hears of each page once it
// is drawn, by its index from 0 in the show. `log`, when given (the page's ?debug), keeps each
// presented page's time and hash, log.holdAfter = N holds the show after its N-th page until
// log.release(), and log.instant = true, set before a show starts, gives it a clock that never
// waits (below).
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

  // A clock that never waits, for tests of what the page draws rather than when: each rest
  // wakes the show at once and moves the clock on by the time it asked for, so the show runs
  // every page through the same present in a second or two, with the times it would have had.
  var instant = false, instantNow = 0;

  var playing = false;
  var pages = 0;        // presented since the show started
  var latched = null;   // the road of an Escape not yet taken by the show
  var endedBy = null;   // the road of the Escape the show took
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
      toColours(heap, pixels, stride, pageWidth, pageHeight, d);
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
        log.presents.push(screen.now());
        log.hashes.push(TavrenScreen.hashColours(d));
      }
      if (hooks.presented) hooks.presented(pages++);
    },
    leaveFullScreen: function () {
      if (document.fullscreenElement) {
        leaving = true;
        document.exitFullscreen().catch(function () {});
      }
    },
    takeEscape: function () {
      if (latched === null) return false;
      endedBy = latched;
      latched = null;
      return true;
    },
    now: function () {
      return instant ? instantNow : performance.now();
    },
    start: function (width, height) {
      instant = !!(log && log.instant);
      instantNow = Math.floor(performance.now());
      if (width !== pageWidth || height !== pageHeight) {
        pageWidth = source.width = width;
        pageHeight = source.height = height;
        image = sourceContext.createImageData(width, height);
        enlargedMultiple = 0;
      }
      latched = null;
      endedBy = null;
      pages = 0;
      playing = true;
    },
    // The front page's still, already in the image's order (red, green, blue, alpha: the
    // WebAssembly reorders it, faster than a loop here could at load), handed on as an image.
    still: function (heap, pixels, width, height) {
      var bytes = heap.buffer.slice(pixels, pixels + width * height * 4);
      var still = new ImageData(new Uint8ClampedArray(bytes), width, height);
      if (hooks.still) hooks.still(still);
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
      var wakeNow = function () {
        waking = wake;
        channel.port2.postMessage(0);
      };
      if (instant) {
        instantNow += ms;
        wakeNow();
      } else {
        setTimeout(wakeNow, ms);
      }
    },
    ended: function (code, escaped, report) {
      playing = false;
      screen.leaveFullScreen();
      hooks.ended(code, escaped ? endedBy : null, report);
    },
  };

  // The page's bytes 2, 1 and 0 as red, green and blue, alpha 255, into RGBA data.
  function toColours(heap, pixels, stride, width, height, d) {
    for (var row = 0, t = 0; row < height; ++row) {
      for (var s = pixels + row * stride, end = s + width * 4; s < end; s += 4, t += 4) {
        d[t] = heap[s + 2];
        d[t + 1] = heap[s + 1];
        d[t + 2] = heap[s];
        d[t + 3] = 255;
      }
    }
  }

  // The first road latched stands until the show takes it; but a browser may leave full
  // screen on Escape before it hands the key to the page, so an Escape key seen after that
  // names the road. (Firefox never hands it over in full screen: there the page can only tell
  // that full screen was left.)
  function latch(how) {
    if (!playing) return;
    if (latched === null || (how === 'Escape' && latched === 'leaving full screen')) {
      latched = how;
      if (log) log.latchedAt = screen.now();
    }
  }
  document.addEventListener('keydown', function (event) {
    if (playing && event.key === 'Escape') {
      latch('Escape');
      event.preventDefault();
    }
  });
  document.addEventListener('fullscreenchange', function () {
    if (document.fullscreenElement) return;
    if (!leaving) latch('leaving full screen');
    leaving = false;
  });
  // Phones have no Escape key: a tap (or a click) ends the show.
  stage.addEventListener('pointerdown', function () {
    latch('a tap');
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
