// The page's player over the show: the controls on the stage (Pause and Play, the time, the
// previous and the next caption, full screen and back, End), shown for a few seconds by a tap,
// a click, the pointer moving or a key, and while the show is paused; their keys (Space and K
// pause and go on, the arrows step from caption to caption, Home goes to the start, F takes full
// screen or leaves it; Escape, the backend's, ends the show); a tab out of sight pausing the
// show; and the Media Session's play and pause. It drives the show through the backend's half,
// browser.js, which keeps the show's clock and takes the steps.
//   var player = TavrenPlayer(screen, stage);
//   player.schedule(bands, lengthMs)  player.started()  player.update()  player.ended()
'use strict';
/* exported TavrenPlayer -- page.js makes it */

function TavrenPlayer(screen, stage) {
  var kShownMs = 3000;  // the controls stay this long after the last tap, click or key
  var kAgainMs = 1000;  // a step back this soon after a caption's start goes to the one before
  var controls = document.getElementById('controls');
  var pauseButton = document.getElementById('pause');
  var time = document.getElementById('time');
  var fullButton = document.getElementById('full-screen');
  var lengthText = '';
  var stops = [0];  // the pages a step goes to: the start, and each caption's first page
  var hideTimer = null;
  var pausedByHiding = false;
  var media = navigator.mediaSession;

  function clockText(ms) {
    var s = Math.max(0, Math.floor(ms / 1000));
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }
  function hide() {
    hideTimer = null;
    // They stay while paused, and while a key has moved the focus among them.
    if (!screen.paused() && !controls.querySelector(':focus-visible'))
      stage.classList.remove('controls-shown');
  }
  function show() {
    stage.classList.add('controls-shown');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hide, kShownMs);
  }
  function toggle() {
    if (screen.paused()) screen.resume();
    else screen.pause();
  }
  // A step counts from the page asked for by one not yet taken, so that two presses in quick
  // succession go two captions on.
  function next() {
    var page = screen.asked() >= 0 ? screen.asked() : screen.page();
    for (var i = 0; i < stops.length; ++i) {
      if (stops[i] > page) {
        screen.step(stops[i]);
        return;
      }
    }
  }
  function previous() {
    var asked = screen.asked(), page = asked >= 0 ? asked : screen.page();
    var i = stops.length - 1;
    while (i > 0 && stops[i] > page) --i;
    if (i > 0 && (asked >= 0 || screen.time() - screen.shownAt(stops[i]) < kAgainMs)) --i;
    screen.step(stops[i]);
  }
  function fullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(function () {});
    }
  }
  var keys = {
    ' ': toggle, k: toggle, K: toggle, ArrowRight: next, ArrowLeft: previous,
    Home: function () { screen.step(0); }, f: fullScreen, F: fullScreen,
  };

  pauseButton.addEventListener('click', toggle);
  document.getElementById('previous').addEventListener('click', previous);
  document.getElementById('next').addEventListener('click', next);
  fullButton.addEventListener('click', fullScreen);
  document.getElementById('end').addEventListener('click', function () { screen.end('End'); });
  document.addEventListener('keydown', function (event) {
    if (!screen.playing() || event.ctrlKey || event.altKey || event.metaKey) return;
    show();
    // Out of reach until now, the controls take the focus from the stage: Tab goes to the
    // first of them, Shift+Tab to the last.
    if (event.key === 'Tab' && !controls.contains(document.activeElement)) {
      event.preventDefault();
      var buttons = controls.querySelectorAll('button');
      buttons[event.shiftKey ? buttons.length - 1 : 0].focus();
      return;
    }
    var act = keys[event.key];
    // Space on a control presses that control, as everywhere.
    if (!act || (event.key === ' ' && controls.contains(event.target))) return;
    event.preventDefault();
    act();
  });
  // On a phone a tap is how one asks for a player's controls: it shows them, and the show
  // plays on. A click and the pointer moving do the same.
  stage.addEventListener('pointerdown', show);
  stage.addEventListener('pointermove', function (event) {
    if (event.pointerType === 'mouse') show();
  });
  controls.addEventListener('focusout', function () {
    if (!hideTimer) hideTimer = setTimeout(hide, kShownMs);
  });
  document.addEventListener('fullscreenchange', function () { update(); });
  // A tab out of sight pauses the show, which goes on where it was once it is seen again.
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) {
      if (screen.playing() && !screen.paused()) {
        pausedByHiding = true;
        screen.pause();
      }
    } else if (pausedByHiding) {
      pausedByHiding = false;
      screen.resume();
    }
  });
  if (media) {
    try {
      media.setActionHandler('play', function () { screen.resume(); });
      media.setActionHandler('pause', function () { screen.pause(); });
    } catch (unsupported) { /* the show keeps its own controls */ }
  }

  function update() {
    var paused = screen.paused();
    pauseButton.textContent = paused ? 'Play' : 'Pause';
    stage.classList.toggle('paused', paused);
    time.textContent = clockText(screen.time()) + ' / ' + lengthText;
    fullButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    if (media) media.playbackState = !screen.playing() ? 'none' : paused ? 'paused' : 'playing';
  }
  return {
    update: update,
    // The band each page of the show shows (0 for none) and the show's length: a caption's
    // first page is the first in which its band shows.
    schedule: function (bands, lengthMs) {
      stops = [0];
      bands.forEach(function (band, page) {
        if (band > 0 && band !== bands[page - 1]) stops.push(page);
      });
      lengthText = clockText(lengthMs + 999);
    },
    started: function () {
      pausedByHiding = false;
      stage.classList.remove('controls-shown', 'paused');
      if (media && window.MediaMetadata) media.metadata = new MediaMetadata({ title: 'Tavren' });
      update();
    },
    ended: function () {
      clearTimeout(hideTimer);
      hideTimer = null;
      pausedByHiding = false;
      update();
    },
  };
}
