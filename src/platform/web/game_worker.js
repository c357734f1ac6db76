// game_worker.js -- the game's host in a dedicated worker: the module (index.js) runs here
// and draws into the page's canvas through an OffscreenCanvas, so that the page's thread
// keeps only the page (page/host.js starts this worker and talks to it).
//
// It first says whether it can host the game: a 2D OffscreenCanvas and display refreshes
// (requestAnimationFrame) in a worker. Then the page sends {start: {screen, script, wasm,
// build, sizes, title, titleFile, search, paused, testDisplay}} and, from the game's start
// on, its messages, which go to the module (Module.hear); the module's go to the page, as
// do its console lines. The game's pictures are fetched here (picture_files.js, written in
// above this by tools/web_site.py), each once, all but the title's, which the page fetched
// and hands over; the page hears how many bytes arrive, for its progress bar.

var Module = null;

onmessage = function(event) {
  var message = event.data;
  if (message.start === undefined) {
    Module['hear'](message);  // the page sends nothing else before the game has started
    return;
  }
  var start = message.start;
  var pictures = PictureFiles(start.sizes, function(name) {
    return name + '?v=' + start.build;
  }, function(bytes) {
    postMessage({arrived: bytes});
  });
  pictures.give(start.title, start.titleFile);
  Object.keys(start.sizes).forEach(function(name) {
    pictures.file(name);  // all at once, in the page's order: the game asks for them soon
  });
  Module = {
    screen: start.screen,
    search: start.search,
    paused: start.paused,
    testDisplay: start.testDisplay,
    toPage: function(message, transfer) {
      postMessage(message, transfer);
    },
    print: function(line) {
      postMessage({console: line, error: false});
    },
    printErr: function(line) {
      postMessage({console: line, error: true});
    },
    locateFile: function(path) {
      return path === 'index.wasm' ? start.wasm : path;
    },
    loadFile: pictures.take,
    onAbort: function(what) {
      postMessage({abort: String(what)});
    },
  };
  importScripts(start.script);
};

postMessage({
  canHost: typeof OffscreenCanvas === 'function' && typeof requestAnimationFrame === 'function' &&
      typeof OffscreenCanvasRenderingContext2D === 'function',
});
