// "Your own show" on the front page: a show made from a picture and typed captions by the
// maker (tavren-maker.js, tavren-make's core, loaded when first needed), or two bitmaps chosen
// as they are, put in place of the shipped art. Play and Save video read the program's
// directory, so a show of one's own is just two new files there; the check at load runs again
// on them, so that whatever would stop the show is said before Play, and a show that would not
// run leaves the one before in place. The show of one's own is kept in IndexedDB, with the
// inputs that made it, until "Back to the shipped show"; where the browser refuses the page its
// storage, the show plays all the same and the page says it is not kept. A show in place can
// be saved as a page of its own (share.js); such a page (Module.shared) plays its show alone,
// so there this section stays hidden and nothing kept is put over it.
//   own = TavrenOwnShow({ directory, files, status, play, check, log })
//   own.restore()  after the shipped bitmaps are in the directory, before the check at load:
//                  keeps their bytes, and writes a kept show over them (a promise)
//   own.ready(report)  after the check at load, with its report
//   own.busy(on)   while Save video saves: nothing is made meanwhile
//   own.working()  whether a show is being made, when Save video is not to start
// `files` names the background and the caption sheet in `directory`, as the page's build does.
// `check()` runs the page's check and says its report (null when the WebAssembly broke);
// `log` (the page's ?debug) gets `own`, an entry for each show put in place or refused.
'use strict';
/* exported TavrenOwnShow -- page.js calls it */

// The section's work: what each button does, and what is held meanwhile. Its pieces follow it:
// the section's elements and words, the files in the program's directory, the store that keeps
// a show across a reload, the maker's loading, and the making of a show's files from a picture.
function TavrenOwnShow(parts) {
  var kFiles = parts.files;
  var kNotKept = ' It is not kept past this page: the browser keeps no storage for it here.';
  var kNoCaptions = 'It has no captions: every line was left empty.';

  var view = TavrenOwnShow.section(kFiles);
  var picture = view.picture, captions = view.captions, make = view.make;
  var background = view.background, sheet = view.sheet, use = view.use, shipped = view.shipped;
  var log = parts.log;
  if (log) log.own = [];

  var files = TavrenOwnShow.files(parts.directory, kFiles);
  var store = TavrenOwnShow.store();
  var maker = TavrenOwnShow.maker();
  TavrenShare({ button: view.share, status: parts.status, log: log, show: function () {
    return own && { files: own.files, lines: words() };
  } });
  var shippedBytes = [null, null];  // the shipped bitmaps as fetched, for going back to them
  var own = null;                   // the show of one's own in place: its files and inputs
  var working = false, saving = false;

  // Nothing is made while the show saves, nor Play (or Save video) pressed while a show is
  // made; a show refused leaves Play as it was.
  var playWas = false, checks = 0;
  function check(quiet) {
    ++checks;
    return parts.check(quiet);
  }
  function hold(on) {
    if (on && !working) {
      playWas = parts.play.disabled;
      checks = 0;
      parts.play.disabled = true;
    } else if (!on && working && checks === 0) {
      parts.play.disabled = playWas;
    }
    working = on;
    make.disabled = use.disabled = shipped.disabled = on || saving;
  }

  function say(text, error) {
    parts.status.textContent = text;
    if (error) console.error(text);
  }

  // `bytes` put in place of the show in place and checked by the page's check: a show that
  // would not run is said in the check's words, the user's files by their own names, and the
  // one before goes back in place. One that runs is said with what it will show amiss: a
  // bitmap of another size, stretched, or the two swapped, in the desktop's words; no caption
  // at all.
  function putInPlace(bytes, show) {
    var before = files.read();
    files.write(bytes);
    var report = check(true);  // said below, in the user's names
    if (report === null) return;
    if (report) {
      files.write(before);
      check();
      refused(named(report, show));
      return;
    }
    show.files = files.read();
    own = show;
    view.showLinks(own);
    wordsChanged();
    var entry = { what: show.picture ? 'made' : 'bitmaps', kept: null };
    var notes = named(Module.ccall('tavren_art_warnings', 'string', [], []), show);
    if (show.picture && !typedWords(show).some(function (line) { return /\S/.test(line); }))
      notes = kNoCaptions;
    if (notes) entry.notes = notes;
    if (log) log.own.push(entry);
    var inPlace = 'Your own show is in place: Play plays it.';
    say(inPlace + (notes ? '\n' + notes : ''));
    return store.keep(show).then(function (done) {
      entry.kept = !!done;
      if (!done && own === show) say(inPlace + kNotKept + (notes ? '\n' + notes : ''));
    });
  }

  // The check's words with the program's directory's files named as the user chose them.
  function named(text, show) {
    if (!show.bitmaps) return text;
    kFiles.forEach(function (name, i) {
      text = text.split(parts.directory + '/' + name).join(show.bitmaps[i]);
    });
    return text;
  }

  // The lines typed for a show made from a picture, a line a band, as the maker read them: the
  // whole text read by the words' room, which splits it, takes a byte order mark and CRLF, and
  // refuses what the maker refused.
  function typedWords(show) {
    return TavrenCaptions.read(new TextEncoder().encode(show.lines), 'the typed lines') || [];
  }

  // The words of the show of one's own in place, a line a band: its typed lines, or the
  // captions.txt chosen beside its bitmaps (none when none was); null for the shipped show.
  function words() {
    if (!own) return null;
    return own.picture ? typedWords(own) : own.words || [];
  }

  // The page's live region, still and transcript take the words of the show in place.
  function wordsChanged() {
    if (parts.wordsChanged) parts.wordsChanged();
  }

  function refused(report) {
    say(report, true);
    if (log) log.own.push({ what: 'refused', report: report });
  }

  // The picture decoded by the browser, fitted and captioned by the maker.
  function makeShow() {
    var file = picture.files[0];
    if (!file) {
      say('Choose a picture for the show first.');
      return Promise.resolve();
    }
    var fit = document.querySelector('input[name=fit]:checked').value;
    var lines = captions.value;
    // A large picture takes seconds to read and make: the words are on the page meanwhile.
    say('Making the show…');
    return maker.load().then(function (m) {
      // The size the file states is judged before any of it is decoded: a picture of 20000 x
      // 20000 pixels decoded whole first takes gigabytes, enough to end a phone's tab. A file
      // gone or unreadable since it was chosen is said as such.
      var header = TavrenOwnShow.statedSize(file).then(null, function () { return null; });
      return header.then(function (stated) {
        var refusal = !stated ? file.name + ': cannot be read'
          : pictureRefusal(m, file, stated.format, stated.width, stated.height);
        if (refusal) {
          refused(refusal);
          return;
        }
        return createImageBitmap(file, { imageOrientation: 'from-image', premultiplyAlpha: 'none' })
          .then(null, function () { return null; })
          .then(function (image) {
            return TavrenOwnShow.painted().then(function () {
              return makeFrom(m, file, stated.format, image, fit, lines);
            });
          });
      }).then(null, function (what) {
        maker.forget();  // a maker that failed within is not used again: the next one is new
        throw what;
      });
    }, function (what) {
      refused('The maker could not be loaded: ' + ((what && what.message) || String(what)));
    });
  }

  // The maker's refusal of the picture in `file` of `format` at `w` x `h`, or an empty line.
  function pictureRefusal(m, file, format, w, h) {
    return m.ccall('tavren_picture_refusal', 'string', ['string', 'string', 'number', 'number'],
                   [file.name, format, w, h]);
  }

  // The show made by the maker `m` from `image`, the picture `file` of `format` as the browser
  // decoded it (null where it could not), and put in place; or refused, in the maker's words
  // where it refuses the picture.
  function makeFrom(m, file, format, image, fit, lines) {
    var refusal = pictureRefusal(m, file, format, image ? image.width : 0, image ? image.height : 0);
    if (refusal) {
      if (image) image.close();
      refused(refusal);
      return;
    }
    var w = image.width, h = image.height;
    var tooLarge = file.name + ': is ' + w + ' x ' + h + ' pixels, more than this browser ' +
                   'can read';
    var pixels = TavrenOwnShow.pixels(image);
    if (!pixels) {
      refused(tooLarge);
      return;
    }
    var result = TavrenOwnShow.make(m, pixels, w, h, fit, lines);
    if (!result) refused(tooLarge);
    else if (result.report) refused(result.report);
    else return putInPlace(result.files, { picture: file.name, fit: fit, lines: lines });
  }

  // Two bitmaps chosen as they are.
  function useBitmaps() {
    var chosen = [background.files[0], sheet.files[0]];
    if (!chosen[0] || !chosen[1]) {
      say('Choose both bitmaps first: the background and the caption sheet.');
      return Promise.resolve();
    }
    // Their words, the captions.txt beside them, when one is chosen too.
    var wordsFile = view.words.files[0];
    var reading = chosen.concat(wordsFile ? [wordsFile] : []);
    return Promise.all(reading.map(function (file) { return file.arrayBuffer(); }))
      .then(function (bytes) {
        var words = bytes[2] ? TavrenCaptions.read(new Uint8Array(bytes[2]), wordsFile.name) : null;
        return putInPlace(bytes.slice(0, 2).map(function (b) { return new Uint8Array(b); }), {
          picture: null, bitmaps: chosen.map(function (file) { return file.name; }),
          fit: document.querySelector('input[name=fit]:checked').value, lines: captions.value,
          words: words });
      }, function (what) {
        refused('The bitmaps could not be read: ' + ((what && what.message) || String(what)));
      });
  }

  function backToShipped() {
    files.write(shippedBytes);
    own = null;
    view.showLinks(own);
    wordsChanged();
    var report = check();
    if (report === null) return Promise.resolve();
    if (!report) say('The shipped show is back in place.');
    // Logged once the kept show is gone, so that a reload after it finds nothing kept.
    return store.forget().then(function () {
      if (log) log.own.push({ what: 'shipped', report: report });
    });
  }

  // A button's work, with everything else held until it is done.
  function whenPressed(button, work) {
    button.addEventListener('click', function () {
      if (working || saving) return;
      hold(true);
      var done = function () { hold(false); };
      work().then(null, function (what) {  // the files are written only once all is made
        refused('Run-time error: ' + ((what && what.message) || String(what)));
      }).then(done, done);
    });
  }
  whenPressed(make, makeShow);
  whenPressed(use, useBitmaps);
  whenPressed(shipped, backToShipped);

  return {
    restore: function () {
      shippedBytes = files.read();
      if (Module.shared) return Promise.resolve();
      return store.kept().then(function (show) {
        if (!show || !show.files) return;
        files.write(show.files);
        own = show;
        view.showInputs(show);
        view.showLinks(own);
        wordsChanged();
      });
    },
    ready: function (report) {
      if (Module.shared) return;
      view.section.hidden = false;
      hold(false);
      if (!own) return;
      if (!report) {
        say('Your own show, kept from before, is in place: Play plays it.');
        if (log) log.own.push({ what: 'kept', kept: true });
        return;
      }
      // A kept show that no longer runs gives way to the shipped one, and is said.
      var kept = own;
      backToShipped().then(function () {
        say('Your kept show cannot play: ' + named(report, kept), true);
      });
    },
    busy: function (on) {
      saving = on;
      make.disabled = use.disabled = shipped.disabled = on || working;
    },
    working: function () { return working; },
    words: words,
  };
}

// The section's inputs and buttons, the files' names said by them and on the download links.
// showLinks(own) points the links at the files of `own`, the show of one's own in place, and
// says what it was made from (null: there is none); showInputs(show) puts back the inputs a
// kept show was made with.
TavrenOwnShow.section = function (names) {
  var $ = function (id) { return document.getElementById(id); };
  var made = $('made'), madeFrom = $('made-from');
  var links = [$('get-background'), $('get-sheet')];
  [$('background-name'), $('sheet-name')].forEach(function (e, i) { e.textContent = names[i]; });
  links.forEach(function (link, i) { link.download = link.textContent = names[i]; });
  var view = {
    section: $('own'), picture: $('picture'), captions: $('captions'), make: $('make'),
    background: $('background'), sheet: $('sheet'), words: $('words'), use: $('use'),
    shipped: $('shipped'), share: $('share'),
    showLinks: function (own) {
      links.forEach(function (link, i) {
        if (link.href) URL.revokeObjectURL(link.href);
        if (own) link.href = URL.createObjectURL(new Blob([own.files[i]], { type: 'image/bmp' }));
        else link.removeAttribute('href');
      });
      made.hidden = !own;
      if (!own) return;
      madeFrom.textContent = own.picture
        ? 'Your show, made from ' + own.picture + ' (' + own.fit + ').'
        : 'Your show, from the bitmaps ' + own.bitmaps.join(' and ') + '.';
    },
    showInputs: function (show) {
      view.captions.value = show.lines;
      var fit = document.querySelector('input[name=fit][value="' + show.fit + '"]');
      if (fit) fit.checked = true;
    },
  };
  return view;
};

// The show's files in the program's directory (emscripten's FS), by their names: read() gives
// each one's bytes, or null where it is missing; write(bytes) writes them back, a null removing
// the file.
TavrenOwnShow.files = function (directory, names) {
  function path(i) { return directory + '/' + names[i]; }
  return {
    read: function () {
      return names.map(function (name, i) {
        try {
          return FS.readFile(path(i));
        } catch (missing) {
          return null;
        }
      });
    },
    write: function (bytes) {
      bytes.forEach(function (b, i) {
        if (b) FS.writeFile(path(i), b);
        else if (FS.analyzePath(path(i)).exists) FS.unlink(path(i));
      });
    },
  };
};

// What keeps the show of one's own across a reload: IndexedDB, each step of which may be
// refused (private windows, pages from disk, storage turned off). A refusal is an answer of
// null, never an error of the page's; keep(show) and forget() answer true once done, kept() the
// show kept (undefined where there is none).
TavrenOwnShow.store = function () {
  var kKeep = { base: 'tavren', store: 'show', key: 'own' };
  function act(mode, step) {
    return new Promise(function (resolve) {
      var opening;
      try {
        opening = indexedDB.open(kKeep.base, 1);
      } catch (refused) {
        resolve(null);
        return;
      }
      opening.onupgradeneeded = function () { opening.result.createObjectStore(kKeep.store); };
      opening.onerror = function (event) {
        event.preventDefault();
        resolve(null);
      };
      opening.onsuccess = function () {
        var base = opening.result;
        try {
          var transaction = base.transaction(kKeep.store, mode);
          var request = step(transaction.objectStore(kKeep.store));
          transaction.oncomplete = function () {
            base.close();
            resolve(request.result === undefined ? true : request.result);
          };
          transaction.onerror = transaction.onabort = function (event) {
            if (event) event.preventDefault();
            base.close();
            resolve(null);
          };
        } catch (refused) {
          base.close();
          resolve(null);
        }
      };
    });
  }
  return {
    keep: function (show) {
      return act('readwrite', function (s) { return s.put(show, kKeep.key); });
    },
    kept: function () {
      return act('readonly', function (s) { return s.get(kKeep.key); });
    },
    forget: function () {
      return act('readwrite', function (s) { return s.delete(kKeep.key); });
    },
  };
};

// The maker, loaded at the first show made and kept for the next: the single file has it inline
// (the page's Module.loadMaker, which the show's own loader has by then). Its font comes with it,
// the page's own DejaVu Sans Bold (TavrenFiles.font, or the single file's Module.makerFont),
// loaded under the family the maker draws in, so that the lines are set in the face tavren-make
// uses whatever fonts the viewer has; the browser's own fonts draw only what that face lacks. A
// load that fails is tried again at the next show made; so is one forgotten.
TavrenOwnShow.maker = function () {
  var loading = null;
  function fromItsScript() {
    return new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      script.src = 'tavren-maker.js';
      script.onload = function () { TavrenMaker().then(resolve, reject); };
      script.onerror = function () {
        reject(new Error('tavren-maker.js could not be loaded'));
      };
      document.head.appendChild(script);
    });
  }
  function withFont(m) {
    var family = m.ccall('tavren_text_family', 'string', [], []);
    var source = Module.makerFont ? Module.makerFont() : Promise.resolve('url(' + TavrenFiles.font + ')');
    return source.then(function (from) {
      var face = new FontFace(family, from, { weight: '700' });
      return face.load();
    }).then(function (face) {
      document.fonts.add(face);
      return m;
    }, function (what) {
      throw new Error((Module.makerFont ? 'its font' : TavrenFiles.font) + ' could not be loaded' +
                      (what && what.message ? ': ' + what.message : ''));
    });
  }
  return {
    load: function () {
      if (!loading) {
        loading = (Module.loadMaker ? Module.loadMaker()
          : typeof TavrenMaker === 'function' ? TavrenMaker()  // its script loaded before
          : fromItsScript()).then(withFont);
        loading.catch(function () { loading = null; });
      }
      return loading;
    },
    forget: function () { loading = null; },
  };
};

// Resolves once the page has painted what was last put on it, so that words said before a long
// piece of work are seen during it; at most a tenth of a second later where the page is not
// painted (a tab in the background).
TavrenOwnShow.painted = function () {
  return new Promise(function (resolve) {
    requestAnimationFrame(function () { setTimeout(resolve, 0); });
    setTimeout(resolve, 100);
  });
};

// The format and the size that a picture's file states in its first bytes, read as tavren-make
// reads them and before any of its pixels are decoded: { format: 'PNG', width, height } (PNG's
// IHDR, a JPEG's frame header, GIF's screen, WebP's VP8, VP8L or VP8X header, a bitmap's
// header); the format '' for a file of none of those five, and a size of 0 where its header
// states none. A promise.
TavrenOwnShow.statedSize = function (file) {
  var read = function (at, count) {
    return file.slice(at, at + count).arrayBuffer().then(function (b) { return new DataView(b); });
  };
  var stated = function (format, width, height) {
    return { format: format, width: width, height: height };
  };
  return read(0, 32).then(function (head) {
    var has = function (at, text) {
      if (head.byteLength < at + text.length) return false;
      for (var i = 0; i < text.length; ++i)
        if (head.getUint8(at + i) !== text.charCodeAt(i)) return false;
      return true;
    };
    var holds = function (count) { return head.byteLength >= count; };
    if (has(0, '\x89PNG\r\n\x1a\n'))
      return has(12, 'IHDR') && holds(24) ? stated('PNG', head.getUint32(16), head.getUint32(20))
        : stated('PNG', 0, 0);
    if (has(0, '\xff\xd8\xff')) return TavrenOwnShow.jpegSize(read);
    if (has(0, 'RIFF') && has(8, 'WEBP')) {
      var bits = holds(25) ? head.getUint32(21, true) : 0;
      if (has(12, 'VP8 ') && has(23, '\x9d\x01\x2a') && holds(30))
        return stated('WebP', head.getUint16(26, true) & 0x3fff, head.getUint16(28, true) & 0x3fff);
      if (has(12, 'VP8L') && holds(25))
        return stated('WebP', 1 + (bits & 0x3fff), 1 + ((bits >>> 14) & 0x3fff));
      if (has(12, 'VP8X') && holds(30))
        return stated('WebP', 1 + (head.getUint32(24, true) & 0xffffff),
                      1 + (head.getUint32(26, true) >>> 8));
      return stated('WebP', 0, 0);
    }
    if (has(0, 'GIF87a') || has(0, 'GIF89a'))
      return holds(10) ? stated('GIF', head.getUint16(6, true), head.getUint16(8, true))
        : stated('GIF', 0, 0);
    if (has(0, 'BM')) {
      var header = holds(18) ? head.getUint32(14, true) : 0;
      if (header === 12 && holds(22))
        return stated('BMP', head.getUint16(18, true), head.getUint16(20, true));
      if (header >= 40 && holds(26))
        return stated('BMP', head.getInt32(18, true), Math.abs(head.getInt32(22, true)));
      return stated('BMP', 0, 0);
    }
    return stated('', 0, 0);
  });
};

// A JPEG's size, from the first frame header among its segments, each read on its own; none
// where its scan or its end comes first, or none within the first thousand segments (an
// encoder writes a few dozen).
TavrenOwnShow.jpegSize = function (read) {
  var at = 2, segments = 0;
  var next = function () {
    return read(at, 9).then(function (segment) {
      var marker = segment.byteLength >= 4 && segment.getUint8(0) === 0xff ? segment.getUint8(1)
        : 0xd9;
      var frame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 &&
                  marker !== 0xcc;
      if (frame && segment.byteLength >= 9)
        return { format: 'JPEG', width: segment.getUint16(7), height: segment.getUint16(5) };
      if (frame || marker === 0xda || marker === 0xd9 || ++segments > 1000)
        return { format: 'JPEG', width: 0, height: 0 };
      // A fill byte, or a marker with no length, then the next.
      at += marker === 0xff ? 1
        : marker === 0x01 || (marker >= 0xd0 && marker <= 0xd8) ? 2 : 2 + segment.getUint16(2);
      return next();
    });
  };
  return next();
};

// A decoded picture's pixels, RGBA, read through a canvas of its size; null where that is
// larger than the browser's canvases may be. The picture is closed either way.
TavrenOwnShow.pixels = function (image) {
  var w = image.width, h = image.height;
  var canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  var context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) {
    image.close();
    return null;
  }
  context.drawImage(image, 0, 0);
  image.close();
  var pixels = context.getImageData(0, 0, w, h).data;
  canvas.width = canvas.height = 0;
  return pixels;
};

// The show's two files made by the maker `m` from a picture's pixels, its size, the fit and the
// typed lines (or a file's bytes): { files }, or { report } where the maker refuses them, or
// null where its memory cannot grow so far. The text goes to the maker through its heap, as the
// pixels do: a string handed to ccall is copied onto the module's stack, which a long one
// overruns.
TavrenOwnShow.make = function (m, pixels, w, h, fit, lines) {
  var text = typeof lines === 'string' ? new TextEncoder().encode(lines) : lines;
  var at = m._malloc(pixels.length), size = m._malloc(4);
  var typed = m._malloc(text.length + 1);
  try {
    if (!at || !size || !typed) return null;
    m.HEAPU8.set(pixels, at);
    m.HEAPU8.set(text, typed);
    var report = m.ccall('tavren_make', 'string',
                         ['number', 'number', 'number', 'string', 'number', 'number'],
                         [at, w, h, fit, typed, text.length]);
    if (report) return { report: report };
    var files = [];
    for (var i = 0; i < 2; ++i) {
      var bytes = m.ccall('tavren_made_file', 'number', ['number', 'number'], [i, size]);
      var count = new DataView(m.HEAPU8.buffer).getInt32(size, true);
      files.push(m.HEAPU8.slice(bytes, bytes + count));
    }
    return { files: files };
  } finally {
    if (at) m._free(at);
    if (size) m._free(size);
    if (typed) m._free(typed);
  }
};
