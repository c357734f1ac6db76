// sw.js -- the service worker: the whole site of one build in one cache, so that a later
// visit starts from it and plays with no network, or with a server that answers with an
// error. tools/web_site.py fills in the build and its files; a new build is a new cache.
//
// The page's files are named with the build, so a file is looked up in every one of the
// game's caches: only its own build's cache can have it. That keeps an old page that is
// still open running on its own build's files after a new build has taken over, even where
// the server has none of them any more; an old build's cache is deleted only once no open
// page runs that build (tidy). The page itself is asked of the network first, so that a new
// build is what the next visit gets; with no network, an error status, or no answer within
// a few seconds, the cached page answers.
'use strict';

var BUILD = '@BUILD@';
var CACHE = 'talvorin-' + BUILD;
var FILES = @FILES@;  // each file's name and size (the page's: 0, it is not named by the build)
var PAGE = 'index.html';
var PAGE_WAIT_MS = 3000;
// How long a page has to say which build it runs (page/service_worker.js answers).
var ASK_WAIT_MS = 2000;

// The page and the game's worker put into this cache every file of the build they fetch,
// once it has come whole (site_files.js), before the page registers this worker: its install
// fetches only the rest, so that a first visit sends each file once whether or not this
// worker sees the page's HTTP cache (WebKitGTK's automation session has none). What it
// fetches itself is named by the build (but the page), so the copy the browser may already
// have is the right one: taken from its HTTP cache where it can, else from the network; kept
// only if it is whole, of the build's size (an error answer, or one cut off, is never kept).
// The page is this build's only if it says so; otherwise it is asked of the network.
function keep(cache, name) {
  return fetch(name, {cache: 'force-cache'}).then(function(response) {
    if (!response.ok) {
      throw new Error(name + ': HTTP ' + response.status);
    }
    if (name !== PAGE) {
      var copy = response.clone();
      return response.arrayBuffer().then(function(bytes) {
        if (bytes.byteLength !== FILES[name]) {
          throw new Error(name + ': ' + bytes.byteLength + ' bytes, not ' + FILES[name]);
        }
        return cache.put(name, copy);
      });
    }
    return response.clone().text().then(function(text) {
      if (text.indexOf('data-build="' + BUILD + '"') >= 0) {
        return cache.put(name, response);
      }
      return cache.add(new Request(name, {cache: 'reload'}));
    });
  });
}

// The build's files that are not in its cache yet.
function missing(cache) {
  return cache.keys().then(function(requests) {
    var kept = {};
    requests.forEach(function(request) { kept[request.url] = true; });
    return Object.keys(FILES).filter(function(name) {
      return !kept[new URL(name, self.location.href).href];
    });
  });
}

// Chrome now and then loses a new worker's skipWaiting: when a page's fetch restarts the old
// worker in the second before the new one takes over, the new one stays waiting until the
// next navigation, and that navigation never gets its answer. Asked again once the old
// worker has gone idle, it takes over.
var activated = false;
function askAgainToTakeOver(tries) {
  setTimeout(function() {
    if (!activated && tries > 0) {
      self.skipWaiting();
      askAgainToTakeOver(tries - 1);
    }
  }, 2000);
}

self.addEventListener('install', function(event) {
  event.waitUntil(caches.open(CACHE).then(function(cache) {
    return missing(cache).then(function(names) {
      return Promise.all(names.map(function(name) { return keep(cache, name); }));
    });
  }).then(function() {
    // An older worker tidying meanwhile may have taken this cache for an old one.
    return caches.has(CACHE);
  }).then(function(kept) {
    if (!kept) {
      throw new Error(CACHE + ' was deleted while it was filled');
    }
    askAgainToTakeOver(5);
    return self.skipWaiting();
  }));
});

// Which build a page runs: its build ('' for a page without one), 'gone' for a page closed
// meanwhile, or null for one that is open but did not answer in time (frozen, say).
function buildOf(client) {
  return new Promise(function(resolve) {
    var channel = new MessageChannel();
    var timer = setTimeout(function() {
      self.clients.get(client.id).then(function(open) {
        resolve(open ? null : 'gone');
      }, function() { resolve(null); });
    }, ASK_WAIT_MS);
    channel.port1.onmessage = function(event) {
      clearTimeout(timer);
      resolve(String((event.data && event.data.build) || ''));
    };
    client.postMessage({askBuild: true}, [channel.port2]);
  });
}

// Deletes the caches of the builds no open page runs. Nothing goes while a page has not
// said which build it runs, nor while a newer worker is filling its cache. A round holds
// its event for a few seconds at most, whatever the browser does with the questions: a
// new worker waits for this one's events to end before it takes over.
function tidy() {
  var limit = new Promise(function(resolve) { setTimeout(resolve, ASK_WAIT_MS + 1000); });
  return Promise.race([ask(), limit]);
}

function ask() {
  return self.clients.matchAll({type: 'window', includeUncontrolled: true}).then(function(pages) {
    return Promise.all(pages.map(buildOf));
  }).then(function(builds) {
    if (builds.indexOf(null) >= 0 || self.registration.installing ||
        self.registration.waiting) {
      return;
    }
    var used = {};
    used[CACHE] = true;
    builds.forEach(function(build) { used['talvorin-' + build] = true; });
    return caches.keys().then(function(names) {
      return Promise.all(names.filter(function(name) {
        return name.indexOf('talvorin-') === 0 && !used[name];
      }).map(function(name) { return caches.delete(name); }));
    });
  });
}

self.addEventListener('activate', function(event) {
  activated = true;
  event.waitUntil(self.clients.claim().then(tidy));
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
  var good = fromNetwork.then(function(response) {
    if (!response.ok) {
      throw new Error('HTTP ' + response.status);
    }
    return response;
  });
  var late = new Promise(function(resolve) { setTimeout(resolve, PAGE_WAIT_MS); });
  // The cached page where there is one; else whatever the network answers, error or not.
  return Promise.race([good, late.then(cachedPage)]).then(function(response) {
    return response || fromNetwork;
  }, function() {
    return cachedPage().then(function(response) { return response || fromNetwork; });
  });
}

// A file of this build's cache first (the page's plain name is in every cache), then of the
// others, then of the network.
function file(request) {
  return caches.open(CACHE).then(function(cache) {
    return cache.match(request);
  }).then(function(hit) {
    return hit || caches.match(request);
  }).then(function(hit) {
    return hit || fetch(request);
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
    // A page navigated away from or closed since the last round no longer keeps its build.
    event.waitUntil(tidy());
    return;
  }
  event.respondWith(file(request));
});
