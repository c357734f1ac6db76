// In a page from its start: how the install of the service worker it registers ends
// (window.installEnded: 'installed', 'activated' or 'redundant', as its state then).
function watchInstall() {
  var register = ServiceWorkerContainer.prototype.register;
  ServiceWorkerContainer.prototype.register = function() {
    var registering = register.apply(this, arguments);
    registering.then(function(registration) {
      var worker = registration.installing;
      if (!worker) {
        window.installEnded = registration.active ? 'activated' : 'no worker installing';
        return;
      }
      worker.addEventListener('statechange', function() {
        if (!window.installEnded && worker.state !== 'installing') {
          window.installEnded = worker.state;
        }
      });
    }, function(error) { window.installEnded = 'not registered: ' + error; });
    return registering;
  };
}
