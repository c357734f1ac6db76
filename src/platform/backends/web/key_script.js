// key_script.js (--pre-js) -- script mode: a key script given in the page's address, as
// ?keys=<the script's text> or ?script=<address of a text file>, is in hand before the game
// starts. The host hands the module the page's query (Module.search), wherever it runs. The
// game reads and checks the script with talvorin-replay's own parser.
(function() {
  var params = new URLSearchParams(Module['search'] || '');
  if (params.has('keys')) {
    Module['keyScript'] = params.get('keys');
  } else if (params.has('script')) {
    Module['preRun'] = [].concat(Module['preRun'] || [], function() {
      addRunDependency('key-script');
      fetch(params.get('script'))
          .then(function(response) {
            if (!response.ok) {
              throw new Error('HTTP ' + response.status);
            }
            return response.text();
          })
          .then(function(text) {
            Module['keyScript'] = text;
            removeRunDependency('key-script');
          })
          .catch(function(error) {
            abort('cannot fetch the key script ' + params.get('script') + ': ' + error.message);
          });
    });
  }
})();
