// The page as one HTML file, which plays from disk (file://), where a browser fetches nothing,
// and can be sent as it is: its scripts inline, the WebAssembly, the art and its words gzipped
// and in base64 (the bitmaps' rows first predicted from their neighbours where that packs them
// smaller), the maker's font (WOFF2) in base64 as it is. One packer for both of its makers:
// Node's tools/web --single-file (web/tools/single_file.js) and the page's own "Save as a page"
// (share.js, which loads this file when first pressed; the single file has it inline).
//   TavrenPack.write(from) -> a promise of the file's text; refused with an Error saying why
//   from.read(name)   the page's file `name` (a script index.html loads, the WebAssembly...):
//                     a promise of its bytes, or of null where it is missing
//   from.gzip(bytes)  a promise of the bytes gzipped
//   from.files        the build's names of its files (page_files.js)
//   from.show         null: the whole page with the shipped show, its maker and this packer;
//                     or a show shared as a page, { files: { name: bytes }, title }, its art and
//                     its words (none where there are none), which the file plays alone: its
//                     maker left out, and the show's first line (title) its title
// The file unpacks itself with the browser's own DecompressionStream: the show's WebAssembly
// through the loader's Module.instantiateWasm, every packed file through Module.fetchFile, and
// the maker through Module.loadMaker, which the page calls in place of loading tavren-maker.js.
// The served page's own extras (served.js, its service worker and manifest) are left out: from
// disk they can do nothing.
'use strict';
/* exported TavrenPack -- share.js calls it, and Node's single_file.js requires it */

var TavrenPack = (function () {
  var kTemplate = 'index.html';

  function refuse(text) {
    throw new Error(text);
  }

  // A script's or a style sheet's text inline, marked with the file it came from so that the
  // page can read it back to save itself: nothing in it may close the element early. (This file
  // is such a text, so it spells none of them out.)
  function inline(text, name, element) {
    element = element || 'script';
    var early = element === 'script' ? /<\/script|<!-[-]/i : /<\/style/i;
    if (early.test(text))
      refuse((name || 'the unpacking') + ' holds text that would end its element early');
    return '<' + element + (name ? ' data-file="' + name + '"' : '') + '>\n' + text + '\n</' +
           element + '>';
  }

  function base64(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000)
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    return btoa(parts.join(''));
  }
  var textOf = function (bytes) { return new TextDecoder().decode(bytes); };

  function escaped(text) {
    var kEntities = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
    return text.replace(/[&<>"]/g, function (c) { return kEntities[c]; });
  }

  // A bitmap's pixel rows, [offset, stride, rows, step]: where they start, the bytes a row, how
  // many, and the bytes a pixel, which the prediction steps back by; null for a file that is no
  // bitmap whose rows lie within it. Only the packing reads them: a wrong guess packs worse.
  function rowsOf(bytes) {
    if (bytes.length < 30 || bytes[0] !== 0x42 || bytes[1] !== 0x4d) return null;
    var view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
    var offset = view.getUint32(10, true), width = view.getInt32(18, true);
    var rows = Math.abs(view.getInt32(22, true)), bits = view.getUint16(28, true);
    var stride = Math.ceil((width * bits) / 32) * 4;
    if (width <= 0 || rows <= 0 || bits === 0 || offset + stride * rows > bytes.length)
      return null;
    return [offset, stride, rows, Math.max(1, Math.ceil(bits / 8))];
  }

  // The rows predicted as PNG predicts them, each by whichever of its five filters leaves the
  // smallest differences, its filter's number before it; the rest of the file as it is.
  // unfilter, which goes into the file, undoes it exactly.
  function filter(bytes, rows) {
    var offset = rows[0], stride = rows[1], count = rows[2], step = rows[3];
    var end = offset + stride * count;
    var out = new Uint8Array(bytes.length + count);
    out.set(bytes.subarray(0, offset));
    out.set(bytes.subarray(end), end + count);
    var tried = new Uint8Array(stride);
    for (var y = 0; y < count; ++y) {
      var at = offset + y * stride, to = offset + y * (stride + 1), least = Infinity;
      for (var kind = 0; kind < 5; ++kind) {
        var sum = 0;
        for (var x = 0; x < stride; ++x) {
          var left = x >= step ? bytes[at + x - step] : 0, up = y > 0 ? bytes[at + x - stride] : 0;
          var corner = x >= step && y > 0 ? bytes[at + x - stride - step] : 0;
          var d = (bytes[at + x] - predicted(kind, left, up, corner)) & 255;
          tried[x] = d;
          sum += d < 128 ? d : 256 - d;
        }
        if (sum < least) {
          least = sum;
          out[to] = kind;
          out.set(tried, to + 1);
        }
      }
    }
    return out;
  }
  function predicted(kind, left, up, corner) {
    if (kind === 0) return 0;
    if (kind === 1) return left;
    if (kind === 2) return up;
    if (kind === 3) return (left + up) >> 1;
    var p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up);
    var pc = Math.abs(p - corner);
    return pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
  }

  // In the file: filter's rows back as they were, byte for byte.
  function unfilter(packed, rows) {
    var offset = rows[0], stride = rows[1], count = rows[2], step = rows[3];
    var bytes = new Uint8Array(packed.length - count);
    bytes.set(packed.subarray(0, offset));
    bytes.set(packed.subarray(offset + (stride + 1) * count), offset + stride * count);
    for (var y = 0; y < count; ++y) {
      var from = offset + y * (stride + 1), at = offset + y * stride, kind = packed[from];
      for (var x = 0; x < stride; ++x) {
        var left = x >= step ? bytes[at + x - step] : 0, up = y > 0 ? bytes[at + x - stride] : 0;
        var guess = 0;
        if (kind === 1) guess = left;
        else if (kind === 2) guess = up;
        else if (kind === 3) guess = (left + up) >> 1;
        else if (kind === 4) {
          var corner = x >= step && y > 0 ? bytes[at + x - stride - step] : 0;
          var p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up);
          var pc = Math.abs(p - corner);
          guess = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
        }
        bytes[at + x] = (packed[from + 1 + x] + guess) & 255;
      }
    }
    return bytes;
  }

  // In the file, before the loader: hands it the WebAssembly, the page every packed file, and
  // the maker where it is packed. `packed` maps each name to its bytes: base64 of gzip, or
  // { rows, gzip } for rows filtered before, or { bytes } as they are.
  function unpacking(packed, unfilter, parts) {
    Module.singleFile = true;  // Save video's saving is not packed in: its button says so
    Module.shared = parts.shared;  // one show shared: the page plays it alone
    function bytesOf(text) {
      var chars = atob(text), bytes = new Uint8Array(chars.length);
      for (var i = 0; i < chars.length; ++i) bytes[i] = chars.charCodeAt(i);
      return bytes;
    }
    function gunzip(text) {
      var stream = new Blob([bytesOf(text)]).stream().pipeThrough(new DecompressionStream('gzip'));
      return new Response(stream).arrayBuffer().then(function (b) { return new Uint8Array(b); });
    }
    function unpack(entry) {
      if (typeof entry === 'string') return gunzip(entry);
      if (entry.bytes) return Promise.resolve(bytesOf(entry.bytes));
      return gunzip(entry.gzip).then(function (b) { return unfilter(b, entry.rows); });
    }
    Module.fetchFile = function (name) {
      if (!Object.prototype.hasOwnProperty.call(packed, name))
        return Promise.resolve(new Response(null, { status: 404 }));
      return unpack(packed[name]).then(function (bytes) { return new Response(bytes); });
    };
    function instantiate(name, failed) {
      return function (imports, receive) {
        unpack(packed[name]).then(function (bytes) {
          return WebAssembly.instantiate(bytes, imports);
        }).then(function (result) {
          receive(result.instance);
        }, failed);
        return {};
      };
    }
    Module.instantiateWasm = instantiate(parts.program, Module.onAbort);
    if (!parts.maker) return;
    // The maker's font, for the page's FontFace; the maker's loader (tavren-maker.js) is inline
    // below, its WebAssembly unpacked here.
    Module.makerFont = function () {
      return unpack(packed[parts.font]).then(function (bytes) { return bytes.buffer; });
    };
    Module.loadMaker = function () {
      return new Promise(function (resolve, reject) {
        TavrenMaker({ instantiateWasm: instantiate(parts.maker, reject) }).then(resolve, reject);
      });
    };
  }

  // The page's files by the list's names: the show's program and the maker, each a loader
  // and its WebAssembly.
  var wasm = function (names) { return names.filter(function (n) { return /\.wasm$/.test(n); })[0]; };
  var loader = function (names) { return names.filter(function (n) { return /\.js$/.test(n); })[0]; };

  function write(from) {
    var files = from.files, show = from.show;
    var program = wasm(files.programs), maker = show ? null : files.maker;
    var named = [program].concat(show ? [] : [wasm(maker), kTemplate]);
    // The scripts and style sheets the file holds: index.html's, the served page's alone left
    // out; and for the whole page the maker's loader and those loaded later (this packer).
    var texts = files.scripts.filter(function (n) { return files.served.indexOf(n) < 0; })
      .concat(files.styles, show ? [] : [loader(maker)].concat(files.later));
    var scripts = {}, packed = {};
    var read = function (name) {
      return Promise.resolve(from.read(name)).then(function (bytes) {
        return bytes || refuse('the page has no ' + name + ' to pack');
      });
    };
    var gzip = function (bytes) {
      return Promise.resolve(from.gzip(bytes)).then(function (b) { return new Uint8Array(b); });
    };
    // A bitmap goes in filtered where that gzips smaller; its words and anything else as it is.
    function pack(name, bytes) {
      var rows = rowsOf(bytes);
      return Promise.all([gzip(bytes), rows ? gzip(filter(bytes, rows)) : null]).then(function (z) {
        packed[name] = z[1] && z[1].length < z[0].length ? { rows: rows, gzip: base64(z[1]) }
                                                          : base64(z[0]);
      });
    }
    var html;
    var work = [read(kTemplate).then(function (b) { html = textOf(b); })];
    files.art.concat(files.words).forEach(function (name) {
      work.push(Promise.resolve(show ? show.files[name] : from.read(name))
        .then(function (b) { if (b) return pack(name, b); }));
    });
    named.forEach(function (name) {
      work.push(read(name).then(function (b) { return pack(name, b); }));
    });
    if (!show)
      work.push(read(files.font).then(function (b) { packed[files.font] = { bytes: base64(b) }; }));
    texts.forEach(function (name) {
      work.push(read(name).then(function (b) { scripts[name] = textOf(b); }));
    });
    return Promise.all(work).then(function () {
      var parts = { shared: !!show, program: program, maker: maker && wasm(maker),
                    font: files.font };
      var unpacker = '(' + unpacking.toString() + ')(' + JSON.stringify(packed) + ', ' +
                     unfilter.toString() + ', ' + JSON.stringify(parts) + ');';
      // The program's loader after the unpacking it needs, and the maker's and this packer.
      var before = [inline(unpacker)];
      if (!show) {
        [loader(maker)].concat(files.later).forEach(function (name) {
          before.push(inline(scripts[name], name));
        });
      }
      var page = html.replace(/<script src="([^"]+)"><\/script>\n?/g, function (tag, name) {
        if (files.scripts.indexOf(name) < 0)
          refuse('index.html loads ' + name + ', which the page\'s list does not name');
        if (files.served.indexOf(name) >= 0) return '';
        var text = inline(scripts[name], name) + '\n';
        return name === files.program ? before.join('\n') + '\n' + text : text;
      }).replace(/<link rel="stylesheet" href="([^"]+)">\n?/g, function (tag, name) {
        // A file opened from disk has no policy to refuse a style sheet inline.
        if (files.styles.indexOf(name) < 0)
          refuse('index.html links ' + name + ', which the page\'s list does not name');
        return inline(scripts[name], name, 'style') + '\n';
      }).replace(/<link rel="manifest"[^>]*>\n?/, '');
      if (show && show.title)
        page = page.replace(/<title>[^<]*<\/title>/, function () {
          return '<title>' + escaped(show.title) + '</title>';
        });
      return page;
    });
  }

  return { write: write, rowsOf: rowsOf, filter: filter, unfilter: unfilter };
})();
if (typeof module === 'object') module.exports = TavrenPack;
