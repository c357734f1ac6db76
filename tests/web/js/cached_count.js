// How many files the service worker's cache holds (its first cache); -1 where it cannot
// be read.
function cachedCount() {
  return caches.keys().then(function(names) {
    return names.length ? caches.open(names[0]).then(function(c) { return c.keys(); }) : [];
  }).then(function(keys) { return keys.length; }, function() { return -1; });
}
