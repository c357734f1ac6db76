// The service workers of the page's registration and which controls the page, told apart
// from the worker kept in window.oldWorker: for a failure's message.
function workers() {
  function of(w) {
    return w ? (w === window.oldWorker ? 'the old one, ' : 'a new one, ') + w.state : 'none';
  }
  return navigator.serviceWorker.getRegistration().then(function(r) {
    return r ? 'controller: ' + of(navigator.serviceWorker.controller) + '; installing: ' +
               of(r.installing) + '; waiting: ' + of(r.waiting) + '; active: ' + of(r.active) :
               'no registration';
  }, function(error) { return 'no registration: ' + error; });
}
