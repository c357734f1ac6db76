// service_worker.js -- the page's side of the service worker (sw.js): registering it, and
// saying which build this page runs when the worker asks, so that the worker keeps that
// build's cache while the page is open. The worker may ask while the page still loads (a
// new build's worker taking over), so the answer is ready from the page's start.
var ServiceWorkerLink = (function() {
  var container = navigator.serviceWorker;  // none outside a secure context
  var build = document.documentElement.dataset.build || '';
  if (container) {
    container.addEventListener('message', function(event) {
      if (event.data && event.data.askBuild && event.ports[0]) {
        event.ports[0].postMessage({build: build});
      }
    });
    container.startMessages();  // not held back until the page has loaded
  }

  // Registers the worker at `address` once what the page has put into the build's cache is
  // in (Loading), so that the worker's install fetches only what is not there yet; a page
  // without a build (not one web_site.py finished) has nothing to keep. Where the worker
  // cannot be registered and none is, the cache the page filled goes: nothing would tidy it.
  function register(address) {
    if (container && build) {
      Loading.stored().then(function() {
        return container.register(address);
      }).catch(function() {
        return container.getRegistration().then(function(registration) {
          if (!registration && Loading.cache) {
            return caches.delete(Loading.cache);
          }
        });
      }).catch(function() {});
    }
  }

  return {register: register};
})();
