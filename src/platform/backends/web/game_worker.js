// game_worker.js -- the game's host in a dedicated worker: the module (game_module.js) runs
// here and draws into the page's canvas through an OffscreenCanvas, so that the page's thread
// keeps only the page (page/host.js starts this worker and talks to it). site_files.js and
// game_module.js are written in above this by tools/web_site.py.
//
// It first says whether it can host the game: a 2D OffscreenCanvas, display refreshes
// (requestAnimationFrame) and WebAssembly in a worker. Then the page sends {start: ...} (the
// settings GameModule.start takes, with the build's files) and, from the game's start on,
// the page's messages for the game. The game's files are fetched here, each once (but for
// the wasm, which the page asked for while this worker was still on its way: it comes as
// {file: name, got}, its bytes handed over); the page
// hears how many bytes arrive, for its progress bar, and gets the title's picture (as a
// Blob, which it decodes itself) to show while the game's title frame still waits for it.
// The messages: talvorin.js's table.

var Module = null;
var fromPage = {};  // name -> what resolves the promise of a file the page fetches

onmessage = function(event) {
  var message = event.data;
  if (message.file !== undefined) {
    fromPage[message.file](message.got);
    return;
  }
  if (message.start === undefined) {
    Module['hear'](message);  // the page sends nothing else before the game has started
    return;
  }
  var host = message.start;
  host.files = SiteFiles(host.files, function(bytes) {
    postMessage({arrived: bytes});
  }, host.cache);
  host.fromPage.forEach(function(name) {
    host.files.give(name, new Promise(function(resolve) { fromPage[name] = resolve; }));
  });
  host.titleArrived = function(got) {
    postMessage({titleFile: got.bytes ? new Blob([got.bytes], {type: 'image/png'}) : null});
  };
  host.toPage = function(message) {
    if (message.allIn === undefined) {
      postMessage(message);
    } else {
      // The page registers the service worker then: what came here is in its cache first.
      host.files.stored().then(function() { postMessage(message); });
    }
  };
  host.print = function(line) {
    postMessage({console: line, error: false});
  };
  host.printErr = function(line) {
    postMessage({console: line, error: true});
  };
  host.stopped = function(why, error) {
    postMessage({stopped: why, error: error});
  };
  host.run = function(module, address) {
    Module = module;
    importScripts(address);
  };
  GameModule.start(host);
};

postMessage({
  canHost: typeof OffscreenCanvas === 'function' && typeof requestAnimationFrame === 'function' &&
      typeof OffscreenCanvasRenderingContext2D === 'function' && GameModule.wasmRuns(),
});
