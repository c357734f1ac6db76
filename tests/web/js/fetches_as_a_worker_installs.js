// In a page from its start: five fetches the moment a new service worker of its
// registration is installed, as a page's late files and the browser's icon requests come
// then. Each goes to the old worker, which Chrome may just have stopped; the new one must
// take over all the same. window.fetchesAsTheWorkerInstalled counts them.
function fetchesAsAWorkerInstalls() {
  window.fetchesAsTheWorkerInstalled = 0;
  function fetches() {
    for (var i = 0; i < 5; i++) {
      setTimeout(function() {
        window.fetchesAsTheWorkerInstalled++;
        fetch('/icons/none.png?' + Math.random()).catch(function() {});
      }, 60 * i);
    }
  }
  function fetchesWhenInstalled(worker) {
    worker.addEventListener('statechange', function() {
      if (worker.state === 'installed') {
        fetches();
      }
    });
  }
  navigator.serviceWorker.getRegistration().then(function(registration) {
    if (registration.waiting) {
      fetches();
    } else if (registration.installing) {
      fetchesWhenInstalled(registration.installing);
    }
    registration.addEventListener('updatefound', function() {
      fetchesWhenInstalled(registration.installing);
    });
  });
}
