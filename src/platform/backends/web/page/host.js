// host.js -- where the game runs, and the page's side of talking to it.
//
// The game runs in a dedicated worker (game_worker.js) that draws into this page's canvas
// through an OffscreenCanvas, so that this thread keeps only the page: input, layout, full
// screen, focus and visibility, loading. Where the browser cannot do that (no 2D
// OffscreenCanvas, no display refreshes or no WebAssembly in a worker), or the page's address
// asks for it (?host=page), the same module (game_module.js) runs here on the page's thread.
// Either way the game and the page exchange the same messages (talvorin.js's table): by
// postMessage to and from the worker, or here by calls, the game's delivered while it yields.
//
// The host decides when the game starts: once the page has painted (its words, then the
// title's preview), so that the game's files follow the preview on the network and play
// begins as soon as they are in. It decides one thing about the game's frames: whether it
// is paused, hidden or without the focus after once having it. The game decides the rest.
var Host = (function() {
  var canvas = document.getElementById('screen');
  var notice = document.getElementById('notice');
  var worker = null;         // the game's, in a worker
  var deliver = null;        // hands a message to the game, once it runs
  var running = false, over = false, scripted = false;
  // Messages for the game from before it listens (its pause, tests' asks); keys pressed by
  // then wait in Input, and reach it as it starts.
  var waiting = [];
  var hidden = document.visibilityState === 'hidden';
  var focused = document.hasFocus(), hadFocus = focused, pausedSent = false;
  // A display the tests refresh themselves (set on the page before its scripts run).
  var testDisplay = !!window.talvorinTestDisplay;
  var replies = {}, nextId = 1;

  function paused() {
    return hidden || (hadFocus && !focused);
  }

  function send(message) {
    if (running) {
      deliver(message);
    } else {
      waiting.push(message);
    }
  }

  // Every picture has come (or cannot be had): the web app manifest, the page's icon and the
  // service worker (kept for the next visit, and for playing with no network; it keeps what
  // the page has fetched, and fetches the rest) come now, taking nothing from the game's
  // own files.
  function allIn() {
    var manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = Loading.address('manifest.webmanifest');
    document.head.appendChild(manifest);
    var icon = Loading.address('icons/icon-192.png');
    document.getElementById('icon').href = icon;
    document.getElementById('touch-icon').href = icon;
    ServiceWorkerLink.register('sw.js');
  }

  function stop() {
    over = true;
    notice.hidden = true;
    Loading.stopped();
  }

  function hear(message) {
    if (message.running !== undefined) {
      running = true;
      scripted = message.scripted;
      document.body.dataset.state = 'running';
      Layout.start();
      Input.start(message.running);
      var queued = waiting;
      waiting = [];
      queued.forEach(function(message) { deliver(message); });
      onPauseChange();
      if (!testDisplay) {
        requestAnimationFrame(readPads);
      }
    } else if (message.shown !== undefined) {
      Loading.frameShown(message.shown, message.waiting);
      var game = window.talvorin;
      if (message.shown >= 2 && !game.readyAt) {
        game.readyAt = performance.now();
      }
      if (message.shown >= 2 && !Loading.holding() && !game.titleShownAt) {
        game.titleShownAt = performance.now();
      }
    } else if (message.titleFile !== undefined) {
      Loading.titleArrived(message.titleFile);  // where the worker fetches the title
    } else if (message.allIn !== undefined) {
      Words.allIn();
      setTimeout(allIn);
    } else if (message.arrived !== undefined) {
      Loading.heard(message.arrived);  // where the worker fetches the game's files
    } else if (message.scriptDone !== undefined) {
      over = true;
      document.body.dataset.scriptDone = String(message.scriptDone);
    } else if (message.ended !== undefined) {
      if (scripted) {
        document.body.dataset.scriptDone = String(message.ended);
      }
      stop();
      Words.ended();
    } else if (message.fail !== undefined) {
      stop();
      Words.refused(message.fail);
    } else if (message.stopped !== undefined) {
      stop();
      Words.failed(message.stopped, message.error);
    } else if (message.reply !== undefined) {
      replies[message.reply](message.value);
      delete replies[message.reply];
    } else if (message.console !== undefined) {
      (message.error ? console.warn : console.log)(message.console);
    }
  }

  function onPauseChange() {
    var now = paused();
    notice.hidden = !now || hidden || over || scripted;
    if (now !== pausedSent) {
      pausedSent = now;
      send({paused: now});
    }
  }

  // Pads are read at every display refresh of the page while the game runs.
  function readPads() {
    if (!over) {
      if (!paused()) {
        Input.readPads();
      }
      requestAnimationFrame(readPads);
    }
  }

  addEventListener('focus', function() {
    focused = hadFocus = true;
    onPauseChange();
  });
  addEventListener('blur', function() {
    focused = false;  // Input lets the keys go
    onPauseChange();
  });
  document.addEventListener('visibilitychange', function() {
    hidden = document.visibilityState === 'hidden';
    onPauseChange();
  });

  // The page's query, with a key script's address (?script=) made whole: the game's worker,
  // run from a blob:, has no base for it.
  function query() {
    var params = new URLSearchParams(location.search);
    if (!params.has('script')) {
      return location.search;
    }
    params.set('script', new URL(params.get('script'), location.href).href);
    return '?' + params.toString();
  }

  // What the module needs from either host; `run` and the rest are the host's own.
  function settings(screen) {
    pausedSent = paused();
    return {
      screen: screen,
      search: query(),
      paused: pausedSent,
      testDisplay: testDisplay,
      files: Loading.fetcher,
      cache: Loading.cache,
      pictures: Loading.pictures,
      title: Loading.title,
      later: Loading.later,
    };
  }

  // The module on this page's thread.
  function startHere() {
    deliver = function(message) { Module['hear'](message); };  // nothing to hand over
    var host = settings(canvas);
    host.titleArrived = function(got) {
      Loading.titleArrived(got.bytes ? new Blob([got.bytes], {type: 'image/png'}) : null);
    };
    host.toPage = function(message) {
      Promise.resolve(message).then(hear);  // once the game yields
    };
    host.stopped = function(why, error) {
      hear({stopped: why, error: error});
    };
    host.run = function(module, address) {
      window.Module = module;
      var script = document.createElement('script');
      script.src = address;
      document.body.appendChild(script);
    };
    GameModule.start(host);
  }

  // The game's worker, started with the page's scripts so that it is ready once the page has
  // painted (its few bytes come while the page paints: fetched here, so that their answer
  // goes into the service worker's cache, and run from a blob: of them, whose fetches the
  // page's service worker answers as the page's); it first says whether it can host
  // the game. Null where the page's thread hosts it. Where it does, it fetches the game's
  // files but the wasm (asked for here before it is up: start), so that their bytes do not
  // pass through this thread; the title's come here too, as the page shows that picture
  // until the game's title frame does.
  var workerReady = null;

  function prepare() {
    if (workerReady === null) {
      workerReady = new Promise(startWorker);
    }
    return workerReady;
  }

  function startWorker(resolve) {
    var forced = new URLSearchParams(location.search).get('host');
    if (forced === 'page' || !canvas.transferControlToOffscreen || !window.Worker) {
      resolve(null);
      return;
    }
    Loading.workerScript().then(function(address) {
      if (address === null) {
        resolve(null);  // its script cannot be had
      } else {
        startWorkerAt(address, resolve);
      }
    });
  }

  function startWorkerAt(address, resolve) {
    var candidate;
    try {
      candidate = new Worker(address);
    } catch (error) {
      resolve(null);
      return;
    }
    var started = false;
    candidate.onmessage = function(event) {
      if (event.data.canHost === undefined) {
        hear(event.data);
      } else if (event.data.canHost) {
        resolve(candidate);
      } else {
        candidate.terminate();
        resolve(null);
      }
    };
    candidate.onerror = function(event) {
      event.preventDefault();
      if (!started) {
        candidate.terminate();
        resolve(null);  // a worker that cannot even say whether it can host the game
      } else {
        hear({stopped: 'crash', error: event.message || 'an error in the game\'s worker'});
      }
    };
    candidate.gameStarting = function() {
      started = true;
    };
  }

  // The game, in its worker where it can run there; else here. The wasm, the largest of
  // play's files, is asked for here at once, so that its bytes fill the round trip before
  // the worker's own first asks; it goes to the worker when it has come (handed over).
  function start() {
    var wasm = GameModule.wasmName();
    Loading.fetcher.file(wasm);
    prepare().then(function(ready) {
      if (Words.over()) {
        return;  // the page has said the game cannot go on (it stalled): it stays said
      }
      if (ready === null) {
        startHere();
        return;
      }
      worker = ready;
      worker.gameStarting();
      var screen = canvas.transferControlToOffscreen();
      deliver = function(message) { worker.postMessage(message); };
      var host = settings(screen);
      host.files = Loading.files;
      host.fromPage = [wasm];
      worker.postMessage({start: host}, [screen]);
      Loading.fetcher.take(wasm).then(function(got) {
        worker.postMessage({file: wasm, got: got}, got.bytes ? [got.bytes.buffer] : []);
      });
    });
  }

  // The game starts once the page has painted (its words, and the preview's canvas): its
  // files asked for any earlier, by the page's scripts or a preload, sometimes come before
  // the first paint, and Lighthouse's simulation of a slow phone then counts their whole
  // download before the page's largest paint. On a slow network they share the link only
  // with the preview; the title's picture comes after them, and the end screens last. Where
  // this page cannot run WebAssembly at all, nothing loads: the page says so.
  if (!GameModule.wasmRuns()) {
    stop();
    Words.failed('no-wasm');
  } else {
    prepare();
    Loading.painted.then(start);
  }

  // For tests and benchmarks only: what the game counts, what its canvas shows, and a
  // display they refresh themselves. Each answers with a promise.
  function ask(name, args) {
    return new Promise(function(resolve) {
      var id = nextId++;
      replies[id] = resolve;
      send({test: name, id: id, args: args});
    });
  }
  window.talvorin = {
    readyAt: 0,        // when the page heard that the game's title frame shows: it plays
    // ... and that the game's own frame has taken the canvas's place from the page's title:
    // its title frame shows the title picture, or play has begun
    titleShownAt: 0,
    host: function() {
      return worker !== null ? 'worker' : 'page';
    },
    stats: function() {
      return ask('stats', []);
    },
    // RGBA bytes of a part of the canvas.
    pixels: function(x, y, width, height) {
      return ask('pixels', [x, y, width, height]);
    },
    // The next `count` refreshes of the test's display at `hz` (the pads read first): how
    // many frames they ran, or null while the game waits for no refresh.
    refresh: function(hz, count) {
      Input.readPads();
      return ask('refresh', [hz, count]);
    },
    // Refreshes at 60 Hz until one more frame has run: how many ran.
    step: function() {
      Input.readPads();
      return ask('step', []);
    },
    grow: function(bytes) {
      return ask('grow', [bytes]);
    },
  };

  return {
    prepare: prepare,
    start: start,
    send: send,
  };
})();
