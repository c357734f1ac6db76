// The files kept in the cache named `name`, as addresses below the site, or {error}.
function cacheFiles(name) {
  return caches.open(name).then(function(cache) { return cache.keys(); }).then(function(keys) {
    return keys.map(function(r) { return r.url.replace(location.origin + '/', ''); });
  }, function(error) { return {error: String(error)}; });
}
