// The browser backend's half in the page (platform/backends/browser.cpp calls it through
// browser_library.js). Does: the canvas each page is drawn on (drawn again when it changes
// size), the front page's still as an image, Escape latched, the show's clock, which stands
// still while the show is paused, the timers the show rests in, and the steps through the show
// that the page asks for. Does not: the page's own buttons, keys and texts, which page.js keeps
// and hears of the show's end through `ended`.
//   TavrenScreen(stage, canvas, { ended(code, how, report), still(imageData), presented(index),
//                                 place(width, height), changed(), log })
// `how` is how a viewer ended the show: 'Escape' or 'End' (the page's End control); null when
// the show ended by itself or by an error. `presented`, when given, hears of each page once it
// is drawn, by its index from 0 in the show. `place` gives where a page goes on a canvas of that
// size, as the show places it: [x, y, width, height, multiple, smooth]. `changed` hears of a
// pause, a resumption and each page drawn, for the controls. `log`, when given (the page's
// ?debug), keeps each presented page's time, index and hash and each step's time,
// log.holdAfter = N holds the show after its N-th page until log.release(), and
// log.instant = true, set before a show starts, gives it a clock that never waits (below).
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
  function pageNow() {
    return instant ? instantNow : performance.now();
  }
  // The show's clock: its milliseconds since the run started, taken up from the show's own
  // reading as its first page is drawn (a step's run starts off screen, on a clock that never
  // waits), standing still while the show is paused.
  var clock = { at: 0, since: 0, running: true };
  function showNow() {
    return clock.running ? clock.at + (pageNow() - clock.since) : clock.at;
  }
  function setClock(ms) {
    clock.at = ms;
    clock.since = pageNow();
  }

  var playing = false;
  var shown = -1;       // the index of the page on the canvas
  var shownAt = [];     // the show's time at which each page was drawn
  var latched = null;   // the road of an Escape not yet taken by the show
  var endedBy = null;   // the road of the Escape the show took
  var stepTo = -1;      // the page a step asked for, until the show's next run starts there
  var askedAt = 0;      // when, on the browser's clock

  // A wake from a message rather than straight from the timer: browsers hold a timer set in a
  // timer's callback to 4 ms after a few in a row, which would lengthen every frame.
  var channel = new MessageChannel();
  var waking = null;
  channel.port1.onmessage = function () {
    var wake = waking;
    waking = null;
    if (wake) wake();
  };
  var resting = null;  // the wake of the show's rest, while it rests
  var timer = null;
  function wakeNow() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    waking = resting;
    resting = null;
    if (waking) channel.port2.postMessage(0);
  }

  // The source canvas, which holds the page shown, drawn into the page's canvas.
  function draw(x, y, width, height, multiple, smooth) {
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
  }
  function changed() {
    if (hooks.changed) hooks.changed();
  }

  var screen = {
    playing: function () { return playing; },
    paused: function () { return playing && !clock.running; },
    // The page on the canvas (from 0), or -1 before the first.
    page: function () { return shown; },
    // The show's time now, and when page `index` was drawn, in milliseconds.
    time: function () { return showNow(); },
    shownAt: function (index) { return shownAt[index]; },
    canvasSize: function () {
      var ratio = window.devicePixelRatio || 1;
      var w = Math.round(stage.clientWidth * ratio), h = Math.round(stage.clientHeight * ratio);
      if (canvas.width !== w) canvas.width = w;
      if (canvas.height !== h) canvas.height = h;
      return [w, h];
    },
    present: function (heap, pixels, stride, x, y, width, height, multiple, smooth, index) {
      var at = showNow();
      var d = image.data;
      toColours(heap, pixels, stride, pageWidth, pageHeight, d);
      sourceContext.putImageData(image, 0, 0);
      draw(x, y, width, height, multiple, smooth);
      shown = index;
      shownAt[index] = at;
      if (log) {
        log.presents.push(pageNow());
        log.pages.push(index);
        log.hashes.push(TavrenScreen.hashColours(d));
        if (askedAt) log.steps.push({ to: index, at: at, ms: performance.now() - askedAt });
      }
      askedAt = 0;
      if (hooks.presented) hooks.presented(index);
      changed();
    },
    leaveFullScreen: function () {
      if (document.fullscreenElement) document.exitFullscreen().catch(function () {});
    },
    takeEscape: function () {
      if (latched === null) return false;
      endedBy = latched;
      latched = null;
      return true;
    },
    now: showNow,
    pageNow: pageNow,
    start: function (width, height, fresh) {
      if (fresh) {
        instant = !!(log && log.instant);
        instantNow = Math.floor(performance.now());
        clock.running = true;
        latched = null;
        endedBy = null;
        shown = -1;
        shownAt = [];
        playing = true;
      }
      stepTo = -1;
      setClock(0);
      if (width !== pageWidth || height !== pageHeight) {
        pageWidth = source.width = width;
        pageHeight = source.height = height;
        image = sourceContext.createImageData(width, height);
        enlargedMultiple = 0;
      }
    },
    // The page a step asked for, which the show's next run starts at, or -1.
    asked: function () { return stepTo; },
    seenFrom: function (ms) { setClock(ms); },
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
      resting = wake;
      if (!clock.running) return;  // paused: woken when the show goes on, or by a step
      if (instant) {
        instantNow += ms;
        wakeNow();
      } else {
        timer = setTimeout(wakeNow, ms);
      }
    },
    ended: function (code, escaped, report) {
      playing = false;
      clock.running = true;
      stepTo = -1;
      screen.leaveFullScreen();
      hooks.ended(code, escaped ? endedBy : null, report);
    },

    // The viewer's controls, from the page.
    pause: function () {
      if (!playing || !clock.running) return;
      clock.at = showNow();
      clock.running = false;
      changed();
    },
    resume: function () {
      if (!playing || clock.running) return;
      clock.since = pageNow();
      clock.running = true;
      if (resting && timer === null) wakeNow();
      changed();
    },
    // Asks the show to go to page `index`: its run ends at its next poll, which the rest
    // waiting now reaches at once, and the next run starts there.
    step: function (index) {
      if (!playing) return;
      stepTo = index;
      askedAt = performance.now();
      if (resting) wakeNow();
    },
    // The show ended by the viewer by the road `how`, as Escape ends it. A paused show goes on
    // for that, so that its wait ends and the show reaches its poll.
    end: function (how) {
      latch(how);
      screen.resume();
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

  // The first road latched stands until the show takes it.
  function latch(how) {
    if (!playing || latched !== null) return;
    latched = how;
    if (log) log.latchedAt = pageNow();
  }
  document.addEventListener('keydown', function (event) {
    if (playing && event.key === 'Escape') {
      screen.end('Escape');
      event.preventDefault();
    }
  });

  // The canvas follows the stage's size (full screen and back, a window made larger): the page
  // shown is drawn again at once, as a paused show presents no other.
  if (window.ResizeObserver) {
    new ResizeObserver(function () {
      if (!playing || shown < 0 || !hooks.place) return;
      var size = screen.canvasSize();
      var place = hooks.place(size[0], size[1]);
      if (place) draw.apply(null, place);
    }).observe(stage);
  }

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
