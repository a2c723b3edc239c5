// The page around the show: fetches the bitmaps into the program's directory and checks them
// and the address's scale by running the show off screen to its still for the front page, so
// that whatever would stop the show is said before Play; starts the show from the Play button
// (full screen where the browser allows it, landscape where a phone allows it), gives it a
// player's controls and keys (pause, the time, a step from caption to caption, full screen and
// back, End; a tap or a click shows them; a hidden tab pauses) and says how it ended. The
// canvas, Escape, the show's clock and its timers are the backend's, in browser.js. ?scale=integer or nearest
// chooses the scaling as the desktop's --scale does. With ?debug in the address, every
// presented page's hash and time are kept in window.tavrenLog, tavrenLog.holdAfter = N holds
// the show after its N-th page until tavrenLog.release(), and tavrenLog.instant = true plays the
// next show on a clock that never waits (browser.js). A show of one's own (own_show.js)
// is two files written over the shipped ones in the program's directory.
'use strict';

var Module = (function () {
  var kFiles = TavrenFiles.art;  // the build's names of them (page_files.js)
  var kDirectory = '/tavren';
  var kEndings = {
    null: 'The show has ended.',
    Escape: 'The show was ended by Escape.',
    End: 'The show was ended by its End control.',
  };
  var query = new URLSearchParams(location.search);
  var debug = query.has('debug');
  var scale = query.get('scale') || '';  // as the desktop's --scale; empty: its default

  var front = document.getElementById('front');
  var button = document.getElementById('play');
  var status = document.getElementById('status');
  var still = document.getElementById('still');
  var stage = document.getElementById('stage');
  var canvas = document.getElementById('screen');
  var log = { presents: [], hashes: [], ended: [] };
  if (debug) window.tavrenLog = log;
  log.hashColours = TavrenScreen.hashColours;  // for a test's screenshots

  // The show's end, by whichever road, back on the front page.
  function ended(code, how, report) {
    stage.hidden = true;
    front.hidden = false;
    if (code !== 0) {
      status.textContent = report;
      console.error(report);
    } else {
      status.textContent = kEndings[how];
    }
    log.ended.push({ status: code, how: how, report: report, at: screen.pageNow() });
    button.textContent = 'Play again';
    button.hidden = false;
    button.focus();
  }

  // The still comes at the display mode's size, as the show's pages do.
  function showStill(image) {
    still.width = image.width;
    still.height = image.height;
    still.getContext('2d', { alpha: false }).putImageData(image, 0, 0);
    still.hidden = false;
  }
  // The captions' words, from captions.js: the live region while the show plays, the still's
  // label and the transcript.
  var captions = TavrenCaptions({
    region: document.getElementById('caption-now'), still: still,
    transcript: document.getElementById('transcript'),
    list: document.getElementById('transcript-lines'),
  });
  var shippedWords = [];  // the shipped show's, from its captions.txt
  function ownWords() {
    captions.use(own.words() || shippedWords);
  }
  var screen = TavrenScreen(stage, canvas, {
    ended: function (code, how, report) {
      captions.ended();
      player.ended();
      ended(code, how, report);
    },
    still: showStill, presented: captions.presented, log: debug ? log : null,
    // Asked while the show rests: straight to the WebAssembly, since ccall would take it for a
    // return from the show's own rest.
    place: function (width, height) {
      var at = Module._tavren_place(width, height) >> 2;
      return Array.prototype.slice.call(Module.HEAP32, at, at + 6);
    },
    changed: function () { player.update(); },
  });
  log.pages = [];  // the index of each page drawn, beside its hash
  log.steps = [];  // each step's page and its time from the ask to that page drawn
  log.showTime = function () { return screen.time(); };
  log.paused = function () { return screen.paused(); };

  // The player's controls and keys over the show, from player.js.
  var player = TavrenPlayer(screen, stage);

  // Browsers move the focus as they leave full screen, after the show's end has put it on
  // Play again: it goes back there.
  document.addEventListener('fullscreenchange', function () {
    if (!document.fullscreenElement && !screen.playing() && !front.hidden && !button.hidden)
      button.focus();
  });

  // A phone shows the show on its side: landscape is asked for once the page has the full
  // screen. Browsers that cannot turn the screen refuse, and the show plays as it stands.
  function askLandscape() {
    var orientation = window.screen.orientation;
    if (!orientation || !orientation.lock) return;
    log.landscape = 'asked';
    var refused = function (refusal) {
      log.landscape = 'refused: ' + ((refusal && refusal.name) || refusal);
    };
    try {
      orientation.lock('landscape').then(function () {
        log.landscape = 'granted';
      }, refused);
    } catch (refusal) {  // older browsers refuse at once
      refused(refusal);
    }
  }

  button.addEventListener('click', function () {
    log.clicked = performance.now();
    front.hidden = true;
    stage.hidden = false;
    captions.started();
    player.started();
    stage.focus();
    var play = function () {
      var run = Module.ccall('tavren_play', 'number', ['string'], [scale], { async: true });
      if (run && run.catch) run.catch(broken);
    };
    // Where full screen is refused the show plays in the page.
    if (stage.requestFullscreen) {
      stage.requestFullscreen().then(function () {
        askLandscape();
        play();
      }, play);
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
    if (screen.playing()) screen.ended(1, false, report);
    else console.error(report);
    status.textContent = report + ' (reload the page to play again)';
    button.hidden = true;
  }

  // A trap in the show's WebAssembly while it runs from a timer reaches no caller but the page.
  window.addEventListener('error', function (event) {
    if (screen.playing()) broken(event.error || event.message);
  });

  // The bitmaps and their words are fetched while the WebAssembly loads (or, in the single file,
  // unpacked by its Module.fetchFile), the bitmaps put in the program's directory before the
  // check; a file that cannot be had is left out, and the show reports it at the setup step
  // that opens it, as on the desktop.
  var fetched = null;
  function fetchOne(name) {
    return (Module.fetchFile || fetch)(name).then(function (response) {
      return response.ok ? response.arrayBuffer() : null;
    }).catch(function () { return null; });
  }
  function fetchArt() {
    return Promise.all([Promise.all(kFiles.map(fetchOne)),
                        Promise.all(TavrenFiles.words.map(fetchOne))]);
  }
  function fetchFiles() {
    return (fetched || fetchArt()).then(function (both) {
      FS.mkdir(kDirectory);
      both[0].forEach(function (bytes, i) {
        if (bytes) FS.writeFile(kDirectory + '/' + kFiles[i], new Uint8Array(bytes));
      });
      both[1].forEach(function (bytes, i) {
        var lines = bytes && TavrenCaptions.read(new Uint8Array(bytes), TavrenFiles.words[i]);
        shippedWords = lines || [];
      });
    });
  }

  // The check: runs the show off screen up to its still, which it redraws, and says what would
  // stop the show (on the console too, unless `quiet`: its caller says it in its own words);
  // Play is enabled only when nothing would. Save video is offered at the first show that
  // passes. Returns the report, empty when Play may go ahead, or null when the WebAssembly
  // itself broke.
  var saveOffered = false;
  function check(quiet) {
    var from = performance.now(), report;
    try {
      report = Module.ccall('tavren_check', 'string', ['string'], [scale]);
    } catch (what) {
      broken(what);
      return null;
    } finally {
      log.checkMs = performance.now() - from;
    }
    status.textContent = report;
    button.disabled = !!report;
    if (!report && log.playableAt === undefined) log.playableAt = performance.now();
    if (report) {
      if (!quiet) console.error(report);
      return report;
    }
    button.focus();
    if (!saveOffered) {
      saveOffered = true;
      // Save video, from save.js: offered once a show is known to run.
      TavrenSave(Module, { button: document.getElementById('save'), play: button,
                           size: document.getElementById('save-size'), scale: scale,
                           progress: document.getElementById('saving'), status: status,
                           busy: own.busy, held: own.working, log: debug ? log : null,
                           captions: captions, wordsLink: document.getElementById('saved-words') });
    }
    return report;
  }

  // "Your own show", from own_show.js.
  var own = TavrenOwnShow({ directory: kDirectory, files: kFiles, status: status, play: button,
                            check: check, wordsChanged: ownWords, log: debug ? log : null });

  return {
    tavren: screen,
    onAbort: broken,
    // Run by tavren.js once it has started loading the WebAssembly.
    preInit: function () { fetched = fetchArt(); },
    onRuntimeInitialized: function () {
      var bands = [];
      for (var i = 0, band; (band = Module.ccall('tavren_band_shown', 'number', ['number'], [i])) >= 0;
           ++i)
        bands.push(band);
      captions.schedule(bands);
      player.schedule(bands, Module.ccall('tavren_show_ms', 'number', [], []));
      fetchFiles().then(own.restore).then(function () {
        ownWords();
        var report = check();
        if (report !== null) own.ready(report);
        // Kept for offline use only now: the service worker's install fetches every file, the
        // maker and its font among them, which would otherwise share the wire with the start.
        if (window.tavrenKeepOffline) window.tavrenKeepOffline();
      });
    },
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
  };
})();
