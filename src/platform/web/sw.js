// sw.js -- the service worker: the whole site of one build in one cache, so that a later
// visit starts from it and plays with no network. tools/web_site.py fills in the build and
// its files; a new build is a new cache, and the old one is deleted once the new one is in.
//
// The page's files are named with the build (index.js?v=BUILD, ...), so any cache may answer
// them. The page itself is asked of the network first, so that a new build is what the next
// visit gets; with no network, or none within a few seconds, the cached page answers.
'use strict';

var BUILD = '@BUILD@';
var CACHE = 'talvorin-' + BUILD;
var FILES = @FILES@;
var PAGE = 'index.html';
var PAGE_WAIT_MS = 3000;

// Every file but the page is named by the build, so the copy the browser already has (the
// page has just fetched them) is the right one: taken from its HTTP cache, not fetched
// again. The page is this build's only if it says so; otherwise it is asked of the network.
function keep(cache, name) {
  return fetch(name, {cache: 'force-cache'}).then(function(response) {
    if (!response.ok) {
      throw new Error(name + ': HTTP ' + response.status);
    }
    if (name !== PAGE) {
      return cache.put(name, response);
    }
    return response.clone().text().then(function(text) {
      if (text.indexOf('data-build="' + BUILD + '"') >= 0) {
        return cache.put(name, response);
      }
      return cache.add(new Request(name, {cache: 'reload'}));
    });
  });
}

self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(CACHE).then(function(cache) {
    return Promise.all(FILES.map(function(name) { return keep(cache, name); }));
  }).then(function() { return self.skipWaiting(); }));
});

self.addEventListener('activate', function(event) {
  event.waitUntil(caches.keys().then(function(names) {
    return Promise.all(names.filter(function(name) {
      return name.indexOf('talvorin-') === 0 && name !== CACHE;
    }).map(function(name) { return caches.delete(name); }));
  }).then(function() { return self.clients.claim(); }));
});

function cachedPage() {
  return caches.open(CACHE).then(function(cache) {
    return cache.match(PAGE);
  });
}

function page(request) {
  // Asked again even where the server sent no caching headers (a browser may otherwise
  // keep an old page for a while on a guess).
  var fromNetwork = fetch(request.url, {cache: 'no-cache', credentials: 'same-origin'});
  var late = new Promise(function(resolve) { setTimeout(resolve, PAGE_WAIT_MS); });
  return Promise.race([fromNetwork, late.then(cachedPage)]).then(function(response) {
    return response || fromNetwork;
  }, function() {
    return cachedPage().then(function(response) { return response || fromNetwork; });
  });
}

self.addEventListener('fetch', function(event) {
  var request = event.request;
  var url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) {
    return;
  }
  if (request.mode === 'navigate') {
    event.respondWith(page(request));
    return;
  }
  event.respondWith(caches.match(request).then(function(hit) {
    return hit || fetch(request);
  }));
});
