// The page as a server gives it (index.html loads this after page.js, before tavren.js; the
// single file leaves it out): opened from disk, the browser refuses the WebAssembly's fetch, so
// the page says in words what to do instead of loading for ever; served from a secure context
// (127.0.0.1, https://), it keeps itself for offline use, once the show has loaded, by its
// service worker, service_worker.js.
'use strict';

(function () {
  if (location.protocol === 'file:') {
    document.getElementById('status').textContent =
      'Opened from disk, this page cannot load the show. Serve its folder with tools/web and ' +
      'open the address it prints, or make one file of it with tools/web --single-file ' +
      'FILE.html and open that file.';
    // The show's program is never fetched: its loader waits for this, which never answers.
    Module.instantiateWasm = function () { return {}; };
    return;
  }
  // Browsers give service workers to secure contexts only; elsewhere the page plays as it is.
  // page.js calls this once the show has loaded and been checked, so that keeping the page
  // never delays Play.
  if (!window.isSecureContext || !navigator.serviceWorker) return;
  window.tavrenKeepOffline = function () {
    navigator.serviceWorker.register('service_worker.js').catch(function (refusal) {
      console.warn('The page is not kept for offline use: ' +
                   ((refusal && refusal.message) || refusal));
    });
  };
})();
