// The captions' words in the page: a polite live region holding the caption shown while the
// show plays (set as its band starts to show, cleared as it goes, so that a screen reader says
// each once), the front page's still labelled with its caption's words, and the transcript of
// the lines, folded away. The words are the shipped show's captions.txt, or a show of one's
// own's lines; which band each page shows is the show's own schedule, asked of the WebAssembly
// once (tavren_band_shown), as the desktop's --captions knows it from the page's index. A words
// file is read, and the cues timed and written, by the WebAssembly's words' room, as the
// desktop reads and writes them. Each line shown keeps its own direction (dir="auto"), so that
// a right-to-left caption reads from the right. The transcript marks the line the region holds
// (aria-current), so that it follows a pause or a step as the region does.
//   var captions = TavrenCaptions({ region, still, transcript, list });
//   captions.schedule(bands)  captions.use(lines)  captions.started()  captions.presented(i)
//   var cues = captions.cues(); cues.frame(i, ms) ... cues.end()   (Save video's tracks)
//   TavrenCaptions.read(bytes, name) -> lines or null
'use strict';
/* exported TavrenCaptions -- page.js and own_show.js call it */

// The show's caption bands, as many as the lines of its words: the WebAssembly's count.
TavrenCaptions.bands = function () {
  return Module.ccall('tavren_band_count', 'number', [], []);
};

function TavrenCaptions(parts) {
  var lines = [];   // the show in place's words, a line a band ('' for a band without)
  var bands = [];   // the band each page of the show shows, 0 for none
  var saying = 0;   // the band whose words the region holds

  // The region holds the words of `band` (none for 0), and the transcript marks their line.
  function say(band) {
    saying = band;
    parts.region.textContent = band > 0 ? lines[band - 1] : '';
    Array.prototype.forEach.call(parts.list.children, function (item) {
      if (Number(item.dataset.band) === band) item.setAttribute('aria-current', 'true');
      else item.removeAttribute('aria-current');
    });
  }
  parts.region.setAttribute('dir', 'auto');

  return {
    schedule: function (shown) { bands = shown; },
    // The words of the show now in place: the still's label and the transcript follow them.
    use: function (words) {
      var count = TavrenCaptions.bands();
      lines = (words || []).slice(0, count);
      while (lines.length < count) lines.push('');
      var first = lines[0];
      parts.still.setAttribute('aria-label', first
        ? 'A still of the show: its first caption, \u201c' + first + '\u201d'
        : 'A still of the show: its first caption, which has no words');
      parts.list.textContent = '';
      lines.forEach(function (line, i) {
        if (!line) return;
        var item = document.createElement('li');
        item.dataset.band = String(i + 1);
        item.setAttribute('dir', 'auto');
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
    // in turn with its duration, end() comes after the last; each returns what it ended, or
    // null: { webVtt, cue }, the cue as WebVTT (a header before the first) and as it stands,
    // { startMs, endMs, text }.
    cues: function () {
      // The words in use go over as a words file, through the file system: a long text handed
      // to ccall would be copied onto the module's stack and overrun it.
      TavrenCaptions.read(new TextEncoder().encode(lines.map(function (line) {
        return line + '\n';
      }).join('')), 'the words in use');
      Module.ccall('tavren_cues_begin', null, [], []);
      function said(webVtt) {
        if (!webVtt) return null;
        return { webVtt: webVtt, cue: {
          startMs: Module.ccall('tavren_cue_start_ms', 'number', [], []),
          endMs: Module.ccall('tavren_cue_end_ms', 'number', [], []),
          text: Module.ccall('tavren_cue_words', 'string', [], []),
        } };
      }
      return {
        frame: function (index, durationMs) {
          return said(Module.ccall('tavren_cues_frame', 'string', ['number', 'number'],
                                   [index, durationMs]));
        },
        end: function () { return said(Module.ccall('tavren_cues_end', 'string', [], [])); },
      };
    },
  };
}

// A words file's lines as the desktop reads the words beside its art, by the WebAssembly's
// reader: a line a band, band 1 first; null for a file the show cannot use, which then has no
// words, said in its one warning line on the console, under the file's `name`.
TavrenCaptions.read = function (bytes, name) {
  var dir = '/words-read';
  try {
    FS.mkdir(dir);
  } catch (exists) { /* made by an earlier reading */ }
  FS.writeFile(dir + '/captions.txt', bytes);
  var warning = Module.ccall('tavren_read_words', 'string', ['string'], [dir]);
  FS.unlink(dir + '/captions.txt');
  if (warning) {
    console.warn(name + warning.slice((dir + '/captions.txt').length));
    return null;
  }
  var lines = [];
  for (var i = 0, count = TavrenCaptions.bands(); i < count; ++i)
    lines.push(Module.ccall('tavren_words_line', 'string', ['number'], [i]));
  while (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines;
};
