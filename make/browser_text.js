// The browser's half of make/browser_text.cpp, linked into tavren-maker.js (the page's maker,
// loaded only when a show is made): a caption's line laid out and drawn by the canvas's own
// text, shaping and fallback fonts. The letters are drawn opaque on a clear canvas, so its alpha
// is their coverage, smoothed in grey as the engine smooths text on a transparent canvas.
mergeInto(LibraryManager.library, {
  // A canvas of the page's text, made at the first and kept on Module under `name`, at least
  // width x height, ready to draw `text` in the bold `family` at `px` pixels, its base direction
  // its first letter's, as the tool's text engine takes it (right to left for the scripts written
  // so), so that a line mixing directions orders its runs alike.
  $tavrenTextContext: function (name, text, family, px, width, height) {
    var canvas = Module[name];
    if (!canvas) canvas = Module[name] = document.createElement('canvas');
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    var context = canvas.getContext('2d', { willReadFrequently: true });
    context.font = 'bold ' + px + 'px "' + UTF8ToString(family) + '"';
    context.textAlign = 'left';
    context.textBaseline = 'alphabetic';
    var first = /\p{L}/u.exec(text);
    var rtl = /[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}]/u;
    context.direction = first && rtl.test(first[0]) ? 'rtl' : 'ltr';
    context.clearRect(0, 0, width, height);
    return context;
  },
  // The ink's box is found in the letters as drawn, with room all round: measureText's own box
  // is not the ink's in every engine (Firefox's leaves out runs of a line mixing directions).
  tavren_text_measure__deps: ['$tavrenTextContext'],
  tavren_text_measure: function (text, family, px, extents) {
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
    if (right < 0) left = right = pad, top = bottom = baseline;  // nothing inked: spaces
    else ++right, ++bottom;
    var at = extents >> 3;
    HEAPF64[at] = left - pad;
    HEAPF64[at + 1] = right - pad;
    HEAPF64[at + 2] = top - baseline;
    HEAPF64[at + 3] = bottom - baseline;
    HEAPF64[at + 4] = m.fontBoundingBoxAscent;
    HEAPF64[at + 5] = m.fontBoundingBoxDescent;
  },
  tavren_text_draw__deps: ['$tavrenTextContext'],
  tavren_text_draw: function (text, family, px, x, baseline, coverage, width, height) {
    var line = UTF8ToString(text);
    var context = tavrenTextContext('tavrenTextCanvas', line, family, px, width, height);
    context.fillStyle = '#fff';
    context.fillText(line, x, baseline);
    var d = context.getImageData(0, 0, width, height).data;
    for (var i = 0, n = width * height; i < n; ++i) HEAPU8[coverage + i] = d[i * 4 + 3];
  },
});
