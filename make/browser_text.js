// The browser's half of make/browser_text.cpp, linked into tavren.js: a caption's line laid out
// and drawn by the canvas's own text, shaping and fallback fonts. The letters are drawn opaque
// on a clear canvas, so its alpha is their coverage, smoothed in grey as the engine smooths
// text on a transparent canvas.
mergeInto(LibraryManager.library, {
  // The one canvas the lines are drawn on, made at the first and resized to the band's size.
  $tavrenTextContext: function(family, px, width, height) {
    var canvas = Module.tavrenTextCanvas;
    if (!canvas) canvas = Module.tavrenTextCanvas = document.createElement('canvas');
    if (width && canvas.width !== width) canvas.width = width;
    if (height && canvas.height !== height) canvas.height = height;
    var context = canvas.getContext('2d', {willReadFrequently: true});
    context.font = 'bold ' + px + 'px "' + UTF8ToString(family) + '"';
    context.textAlign = 'left';
    context.textBaseline = 'alphabetic';
    return context;
  },
  tavren_text_measure__deps: ['$tavrenTextContext'],
  tavren_text_measure: function(text, family, px, extents) {
    var m = tavrenTextContext(family, px, 0, 0).measureText(UTF8ToString(text));
    var at = extents >> 3;
    HEAPF64[at] = -m.actualBoundingBoxLeft;
    HEAPF64[at + 1] = m.actualBoundingBoxRight;
    HEAPF64[at + 2] = -m.actualBoundingBoxAscent;
    HEAPF64[at + 3] = m.actualBoundingBoxDescent;
    HEAPF64[at + 4] = m.fontBoundingBoxAscent;
    HEAPF64[at + 5] = m.fontBoundingBoxDescent;
  },
  tavren_text_draw__deps: ['$tavrenTextContext'],
  tavren_text_draw: function(text, family, px, x, baseline, coverage, width, height) {
    var context = tavrenTextContext(family, px, width, height);
    context.clearRect(0, 0, width, height);
    context.fillStyle = '#fff';
    context.fillText(UTF8ToString(text), x, baseline);
    var d = context.getImageData(0, 0, width, height).data;
    for (var i = 0, n = width * height; i < n; ++i) HEAPU8[coverage + i] = d[i * 4 + 3];
  },
});
