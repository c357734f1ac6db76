// game_worker.js -- the game's host in a dedicated worker: the module (index.js) runs here
// and draws into the page's canvas through an OffscreenCanvas, so that the page's thread
// keeps only the page (page/host.js starts this worker and talks to it).
//
// It first says whether it can host the game: a 2D OffscreenCanvas and display refreshes
// (requestAnimationFrame) in a worker. Then the page sends {start: {screen, script, wasm,
// search, paused, testDisplay}} and, from the game's start on, its messages, which go to
// the module (Module.hear); the module's go to the page, as do its console lines.
'use strict';

var Module = null;

onmessage = function(event) {
  var message = event.data;
  if (message.start === undefined) {
    Module['hear'](message);  // the page sends nothing else before the game has started
    return;
  }
  var start = message.start;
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
