// The files in the build's cache (sw.js's) with the size of each, by address; null while
// there is none.
function cachedSizes() {
  var name = 'talvorin-' + document.documentElement.dataset.build;
  return caches.has(name).then(function(kept) {
    return kept && caches.open(name).then(function(cache) {
      return cache.keys().then(function(requests) {
        return Promise.all(requests.map(function(request) {
          return cache.match(request).then(function(response) {
            return response.arrayBuffer();
          }).then(function(bytes) {
            return [request.url.replace(location.origin + '/', ''), bytes.byteLength];
          });
        }));
      });
    });
  }).then(function(pairs) { return pairs ? Object.fromEntries(pairs) : null; },
          function(error) { return {error: String(error)}; });
}
