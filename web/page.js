// The page around the show: fetches the bitmaps into the program's directory, starts the
// show from the Play button (full screen where the browser allows it) and says how it ended.
// The canvas, keys and timers are the backend's, in browser.js. ?scale=integer or nearest
// chooses the scaling as the desktop's --scale does. With ?debug in the address, every
// presented page's hash and time are kept in window.tavrenLog, and tavrenLog.holdAfter = N
// holds the show after its N-th page until tavrenLog.release().
'use strict';

var Module = (function () {
  var kFiles = ['tavren1.bmp', 'tavren2.bmp'];
  var kDirectory = '/tavren';
  var query = new URLSearchParams(location.search);
  var debug = query.has('debug');
  var scale = query.get('scale') || '';  // as the desktop's --scale; empty: its default

  var front = document.getElementById('front');
  var button = document.getElementById('play');
  var status = document.getElementById('status');
  var stage = document.getElementById('stage');
  var canvas = document.getElementById('screen');
  var log = { presents: [], hashes: [], ended: [] };
  if (debug) window.tavrenLog = log;
  log.hashColours = TavrenScreen.hashColours;  // for a test's screenshots

  // The show's end, by whichever road, back on the front page.
  function ended(code, escaped, report) {
    stage.hidden = true;
    front.hidden = false;
    if (code !== 0) {
      status.textContent = report;
      console.error(report);
    } else {
      status.textContent = escaped ? 'The show was ended by Escape.' : 'The show has ended.';
    }
    log.ended.push({ status: code, escaped: escaped, report: report, at: performance.now() });
    button.textContent = 'Play again';
    button.hidden = false;
    button.focus();
  }
  var screen = TavrenScreen(stage, canvas, { ended: ended, log: debug ? log : null });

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
    if (screen.playing()) screen.ended(1, false, report);
    else console.error(report);
    status.textContent = report + ' (reload the page to play again)';
    button.hidden = true;
  }

  // A trap in the show's WebAssembly while it runs from a timer reaches no caller but the page.
  window.addEventListener('error', function (event) {
    if (screen.playing()) broken(event.error || event.message);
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
