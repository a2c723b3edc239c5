// The captions' words in the page: a polite live region holding the caption shown while the
// show plays (set as its band starts to show, cleared as it goes, so that a screen reader says
// each once), the front page's still labelled with its caption's words, and the transcript of
// the lines, folded away. The words are the shipped show's captions.txt, or a show of one's
// own's lines; which band each page shows is the show's own schedule, asked of the WebAssembly
// once (tavren_band_shown), as the desktop's --captions knows it from the page's index.
//   var captions = TavrenCaptions({ region, still, transcript, list });
//   captions.schedule(bands)  captions.use(lines)  captions.started()  captions.presented(i)
//   var cues = captions.cues(); cues.frame(i, ms) ... cues.webVtt()   (Save video's track)
//   TavrenCaptions.read(bytes) -> lines or null; TavrenCaptions.lines(text) -> lines
'use strict';
/* exported TavrenCaptions -- page.js and own_show.js call it */

function TavrenCaptions(parts) {
  var kBands = 10;
  var lines = [];   // the show in place's words, a line a band ('' for a band without)
  var bands = [];   // the band each page of the show shows, 0 for none
  var saying = 0;   // the band whose words the region holds

  function say(band) {
    saying = band;
    parts.region.textContent = band > 0 ? lines[band - 1] : '';
  }

  return {
    schedule: function (shown) { bands = shown; },
    // The words of the show now in place: the still's label and the transcript follow them.
    use: function (words) {
      lines = (words || []).slice(0, kBands);
      while (lines.length < kBands) lines.push('');
      var first = lines[0];
      parts.still.setAttribute('aria-label', first
        ? 'A still of the show: its first caption, \u201c' + first + '\u201d'
        : 'A still of the show: its first caption, which has no words');
      parts.list.textContent = '';
      lines.forEach(function (line) {
        if (!line) return;
        var item = document.createElement('li');
        item.textContent = line;
        parts.list.appendChild(item);
      });
      parts.transcript.hidden = parts.list.children.length === 0;
    },
    lines: function () { return lines.slice(); },
    started: function () { say(0); },
    // Page `index` (from 0) of the show has been presented.
    presented: function (index) {
      var band = bands[index] || 0;
      if (band === saying) return;
      say(band > 0 && lines[band - 1] ? band : 0);
    },
    ended: function () { say(0); },
    any: function () { return lines.some(function (line) { return line !== ''; }); },
    // The cues of the show's pages, timed as show-record times them: each from the start of the
    // first page in which its band shows to the end of the last. frame(i, ms) takes each page
    // in turn with its duration and returns the WebVTT of the cue it ended, or ''; webVtt() the
    // cue still showing after the last; a header comes before the first cue.
    cues: function () {
      var open = null, at = 0, said = 0;
      function text(cue) {
        if (!cue) return '';
        var words = cue.text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
        return (said++ === 0 ? 'WEBVTT\n\n' : '') + said + '\n' + TavrenCaptions.time(cue.start) +
          ' --> ' + TavrenCaptions.time(cue.end) + '\n' + words + '\n\n';
      }
      return {
        frame: function (index, durationMs) {
          var band = bands[index] || 0, ended = null;
          if (open && open.band !== band) {
            ended = open;
            open = null;
          }
          if (band > 0 && lines[band - 1]) {
            if (open) open.end = at + durationMs;
            else open = { band: band, start: at, end: at + durationMs, text: lines[band - 1] };
          }
          at += durationMs;
          return text(ended);
        },
        webVtt: function () {
          var last = open;
          open = null;
          return text(last);
        },
      };
    },
  };
}

// "00:01:02.345", as WebVTT writes a cue's time.
TavrenCaptions.time = function (ms) {
  var two = function (n) { return String(n).padStart(2, '0'); };
  return two(Math.floor(ms / 3600000)) + ':' + two(Math.floor(ms / 60000) % 60) + ':' +
    two(Math.floor(ms / 1000) % 60) + '.' + String(ms % 1000).padStart(3, '0');
};

// A captions file's lines as the desktop reads them: UTF-8 (a byte order mark and CRLF line ends
// taken), a line a band, a final line end making no extra line; null for a file the show cannot
// use (not UTF-8, more than ten lines), which then has no words.
TavrenCaptions.read = function (bytes) {
  var text;
  try {
    text = new TextDecoder('utf-8', { fatal: true, ignoreBOM: false }).decode(bytes);
  } catch (e) {
    return null;
  }
  var lines = TavrenCaptions.lines(text);
  return lines.length > 10 ? null : lines;
};

// Typed or read lines, one a line, a final line end making no extra line.
TavrenCaptions.lines = function (text) {
  if (!text) return [];
  var lines = text.split('\n').map(function (line) { return line.replace(/\r$/, ''); });
  if (lines[lines.length - 1] === '') lines.pop();
  return lines;
};
