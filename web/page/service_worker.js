// The page's service worker (registered by served.js): keeps the page's files, so that after
// one visit the page plays with its server gone. The network comes first, so that a rebuilt
// page is seen at once; what it answers refreshes the kept copy, and only where it cannot be
// reached is the kept copy given.
'use strict';
// The page's files, as its build lists them (page_files.js): the worker keeps the page's address
// and TavrenFiles.kept at once, the maker of one's own show and Save video's saving among them,
// so that a show can be made and saved with the server gone.
importScripts('page_files.js');
var kCache = 'tavren-page';
var kFiles = ['./'].concat(TavrenFiles.kept);

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(kCache).then(function (cache) {
    return cache.addAll(kFiles);
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok && response.type === 'basic') {
      var copy = response.clone();
      caches.open(kCache).then(function (cache) {
        // The page's address with its query (?debug, ?scale=) is kept as the page itself.
        var url = new URL(request.url);
        url.search = '';
        return cache.put(url.href, copy);
      });
    }
    return response;
  }, function (refusal) {
    return caches.match(request, { ignoreSearch: true }).then(function (kept) {
      if (kept) return kept;
      throw refusal;
    });
  }));
});
