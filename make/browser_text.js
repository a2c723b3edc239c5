// The browser's half of make/browser_text.cpp, linked into tavren-maker.js (the page's maker,
// loaded only when a show is made): a caption's line laid out and drawn by the canvas's own
// text, shaping and fallback fonts. The letters are drawn opaque on a clear canvas, so its alpha
// is their coverage, smoothed in grey as the engine smooths text on a transparent canvas; glyphs
// of their own colours (colour emoji) are told from them by drawing the line twice, in white and
// in black: what changes with the fill is letters, what stays is colour of its own.
mergeInto(LibraryManager.library, {
  // A canvas of the page's text, made at the first and kept on Module under `name`, at least
  // width x height, ready to draw `text` in the bold `family` at `px` pixels, its base direction
  // its first letter's, as the tool's text engine takes it (right to left for the scripts written
  // so), so that a line mixing directions orders its runs alike.
  $tavrenTextContext: function(name, text, family, px, width, height) {
    var canvas = Module[name];
    if (!canvas) canvas = Module[name] = document.createElement('canvas');
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    var context = canvas.getContext('2d', {willReadFrequently: true});
    context.font = 'bold ' + px + 'px "' + UTF8ToString(family) + '"';
    context.textAlign = 'left';
    context.textBaseline = 'alphabetic';
    var first = /\p{L}/u.exec(text);
    var rtl =
        /[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}]/u;
    context.direction = first && rtl.test(first[0]) ? 'rtl' : 'ltr';
    context.clearRect(0, 0, width, height);
    return context;
  },
  // The ink's box is found in the letters as drawn, with room all round: measureText's own box
  // is not the ink's in every engine (Firefox's leaves out runs of a line mixing directions).
  tavren_text_measure__deps: ['$tavrenTextContext'],
  tavren_text_measure: function(text, family, px, extents) {
    var line = UTF8ToString(text);
    var context = tavrenTextContext('tavrenMeasureCanvas', line, family, px, 1, 1);
    var m = context.measureText(line);
    var pad = 2 * px, baseline = 2 * px;
    var width = Math.ceil(m.width) + 2 * pad, height = 4 * px;
    context = tavrenTextContext('tavrenMeasureCanvas', line, family, px, width, height);
    context.fillStyle = '#fff';
    context.fillText(line, pad, baseline);
    var d = context.getImageData(0, 0, width, height).data;
    var left = width, right = -1, top = height, bottom = -1;
    for (var y = 0; y < height; ++y)
      for (var x = 0; x < width; ++x)
        if (d[(y * width + x) * 4 + 3] !== 0) {
          if (x < left) left = x;
          if (x > right) right = x;
          if (y < top) top = y;
          if (y > bottom) bottom = y;
        }
    if (right < 0)
      left = right = pad, top = bottom = baseline;  // nothing inked: spaces
    else
      ++right, ++bottom;
    var at = extents >> 3;
    HEAPF64[at] = left - pad;
    HEAPF64[at + 1] = right - pad;
    HEAPF64[at + 2] = top - baseline;
    HEAPF64[at + 3] = bottom - baseline;
    HEAPF64[at + 4] = m.fontBoundingBoxAscent;
    HEAPF64[at + 5] = m.fontBoundingBoxDescent;
  },
  // The characters of `text` that no font of the browser's can draw, each once, in order, into
  // `codes` (at most `most` of them); their count. A page cannot ask which characters its fonts
  // lack, but what the engine draws for one that none has is the same for all of them: the main
  // face's empty glyph in Chromium, a box of the code's hex digits in Firefox, which at 4 px
  // shows no digits and is as wide for every code of as many digits. So each character is drawn
  // alone at 4 px and held to what an unassigned code of its digits draws; one that draws
  // nothing (a joiner, a variation selector) needs no font.
  tavren_text_missing__deps: ['$tavrenTextContext'],
  tavren_text_missing: function(text, family, codes, most) {
    var kPx = 4, kW = 48, kH = 12;
    var drawn = function(character) {
      var context = tavrenTextContext('tavrenProbeCanvas', character, family, kPx, kW, kH);
      context.fillStyle = '#fff';
      context.fillText(character, 2, 9);
      var d = context.getImageData(0, 0, kW, kH).data, seen = '';
      for (var i = 3; i < d.length; i += 4) seen += d[i] ? d[i].toString(36) + ',' : '.';
      return context.measureText(character).width + ':' + seen;
    };
    var none = [drawn('\u0378'), drawn('\u{3FFFD}')];  // unassigned, of 4 and of 5 digits
    var found = [], count = 0;
    for (var character of UTF8ToString(text)) {
      var code = character.codePointAt(0);
      if (/\s/u.test(character) || found.indexOf(code) >= 0) continue;
      if (drawn(character) !== none[code < 0x10000 ? 0 : 1]) continue;
      found.push(code);
      if (count < most) HEAP32[(codes >> 2) + count++] = code;
    }
    return found.length;
  },
  // The letters' coverage into `coverage`, a byte a pixel, and the glyphs of their own colours
  // into `colour`, 4 bytes a pixel (blue, green, red premultiplied by their coverage, and that
  // coverage); 1 where there were any such, else 0 and `colour` left as it was.
  tavren_text_draw__deps: ['$tavrenTextContext'],
  tavren_text_draw: function(text, family, px, x, baseline, coverage, colour, width, height) {
    var line = UTF8ToString(text);
    var drawn = ['#fff', '#000'].map(function(fill) {
      var context = tavrenTextContext('tavrenTextCanvas', line, family, px, width, height);
      context.fillStyle = fill;
      context.fillText(line, x, baseline);
      return context.getImageData(0, 0, width, height).data;
    });
    var white = drawn[0], black = drawn[1], coloured = 0;
    for (var i = 0, n = width * height; i < n; ++i) {
      var a = white[i * 4 + 3], b = black[i * 4 + 3], own, k;
      // Each channel premultiplied: white letters give their coverage, black ones nothing, and
      // colour of its own the same both times.
      var ink = 0, dark = [0, 0, 0];
      for (k = 0; k < 3; ++k) {
        dark[k] = Math.round(black[i * 4 + k] * b / 255);
        ink += Math.round(white[i * 4 + k] * a / 255) - dark[k];
      }
      ink = Math.max(0, Math.min(a, Math.round(ink / 3)));
      own = a - ink;
      HEAPU8[coverage + i] = ink;
      if (own === 0) continue;
      if (!coloured) {
        HEAPU8.fill(0, colour, colour + n * 4);
        coloured = 1;
      }
      var at = colour + i * 4;
      HEAPU8[at] = Math.min(own, dark[2]);
      HEAPU8[at + 1] = Math.min(own, dark[1]);
      HEAPU8[at + 2] = Math.min(own, dark[0]);
      HEAPU8[at + 3] = own;
    }
    return coloured;
  },
});
