// The names of the site's caches, and whether a worker controls the page: {names,
// controlled}, or {error}. Names only: opening a cache by its name makes it anew if a
// worker has just deleted it, so a look that opened them could bring back the very cache a
// test waits to see go.
function cacheNames() {
  return navigator.serviceWorker.ready.then(function() {
    return caches.keys();
  }).then(function(names) {
    return {names: names, controlled: !!navigator.serviceWorker.controller};
  }, function(error) { return {error: String(error)}; });
}
