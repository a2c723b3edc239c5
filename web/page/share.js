// "Save as a page": the show of one's own in place, with the show's program, as one HTML file
// that plays that show alone from disk and can be sent as it is; its art and its words inside,
// its first line its title, the maker left out. The page's own packer (pack_page.js, loaded at
// the first press; inline in the single file) writes it, as tools/web --single-file --assets
// does. The page's parts come from where the page came from: the server (or the service
// worker's copy of them, offline), or, in the single file, its own inline scripts and packed
// files. own_show.js calls it:
//   TavrenShare({ button, status, show, log })
// `show()` gives the show in place, { files: [background, sheet], lines }, its lines one a band;
// `log` (the page's ?debug) gets `shared`, what each press saved ({ name, bytes, title, ms },
// ms from the press to the download) or why it could not ({ error }).
'use strict';
/* exported TavrenShare -- own_show.js calls it */

function TavrenShare(parts) {
  var kPacker = 'pack_page.js';
  var button = parts.button, log = parts.log;
  if (log) log.shared = [];

  // Where the page cannot save itself, the button says why before it is pressed.
  if (typeof CompressionStream === 'undefined') {
    button.textContent = 'Save as a page: this browser cannot compress the page\'s parts';
    button.disabled = true;
    return;
  }

  function packer() {
    if (typeof TavrenPack === 'object') return Promise.resolve(TavrenPack);
    return new Promise(function (resolve, reject) {
      var script = document.createElement('script');
      script.src = kPacker;
      script.onload = function () { resolve(TavrenPack); };
      script.onerror = function () { reject(new Error(kPacker + ' could not be loaded')); };
      document.head.appendChild(script);
    });
  }

  // The page's own file `name`: inline in the single file, else fetched (the single file's
  // Module.fetchFile unpacks its own).
  function read(name) {
    var inline = document.querySelector('[data-file="' + name + '"]');
    if (inline) return Promise.resolve(new TextEncoder().encode(inline.textContent));
    return (Module.fetchFile || fetch)(name).then(function (response) {
      if (!response.ok) throw new Error(name + ' could not be had (' + response.status + ')');
      return response.arrayBuffer();
    }).then(function (bytes) { return new Uint8Array(bytes); });
  }

  function gzip(bytes) {
    var stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }

  // The show's words as a captions.txt, a line a band up to its last with words; none for a
  // show that says nothing.
  function wordsFile(lines) {
    var last = lines.length;
    while (last > 0 && !lines[last - 1]) --last;
    return last ? new TextEncoder().encode(lines.slice(0, last).join('\n') + '\n') : null;
  }

  // The file's name from its title: its letters and digits, the rest made dashes.
  function fileName(title) {
    var name = (title || '').toLowerCase().replace(/[^\p{L}\p{N}]+/gu, '-')
      .replace(/^-+|-+$/g, '').slice(0, 40).replace(/-+$/, '');
    return (name || 'tavren-show') + '.html';
  }

  var saved = null;  // the last file's address, let go at the next
  button.addEventListener('click', function () {
    var show = parts.show();
    if (!show || button.disabled) return;
    button.disabled = true;
    var from = performance.now();
    parts.status.textContent = 'Saving the show as a page…';
    var title = show.lines.filter(function (line) { return line; })[0] || null;
    var files = {};
    TavrenFiles.art.forEach(function (name, i) { files[name] = show.files[i]; });
    var words = wordsFile(show.lines);
    if (words) files[TavrenFiles.words[0]] = words;
    packer().then(function (pack) {
      return pack.write({ files: TavrenFiles, read: read, gzip: gzip,
                          show: { files: files, title: title } });
    }).then(function (html) {
      var blob = new Blob([html], { type: 'text/html' });
      if (saved) URL.revokeObjectURL(saved);
      saved = URL.createObjectURL(blob);
      var link = document.createElement('a');
      link.href = saved;
      link.download = fileName(title);
      document.body.appendChild(link);
      link.click();
      link.remove();
      parts.status.textContent = 'The show is saved as a page, ' + link.download + ' (' +
        Math.round(blob.size / 1000) + ' KB): open it in a browser, from disk or sent on.';
      if (log) {
        log.shared.push({ name: link.download, bytes: blob.size, title: title,
                          ms: performance.now() - from });
      }
    }).catch(function (what) {
      var report = 'Save as a page: ' + ((what && what.message) || String(what));
      parts.status.textContent = report;
      console.error(report);
      if (log) log.shared.push({ error: report });
    }).then(function () { button.disabled = false; });
  });
}
