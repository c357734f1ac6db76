// Whether a service worker controls the page with the site in its cache (a site built
// before there was one: always).
function kept() {
  if (!navigator.serviceWorker || !document.documentElement.dataset.build) {
    return true;
  }
  return navigator.serviceWorker.ready.then(function() { return caches.keys(); })
      .then(function(names) { return names.length > 0; });
}
