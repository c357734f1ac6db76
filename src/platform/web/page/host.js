// host.js -- where the game runs, and the page's side of talking to it.
//
// The game runs in a dedicated worker (game_worker.js) that draws into this page's canvas
// through an OffscreenCanvas, so that this thread keeps only the page: input, layout, full
// screen, focus and visibility, loading. Where the browser cannot do that (no 2D
// OffscreenCanvas or no display refreshes in a worker), or the page's address asks for it
// (?host=page), the same module runs here on the page's thread. Either way the game and the
// page exchange the same messages (web/talvorin.js lists them): by postMessage to and from
// the worker, or here by calls, the game's delivered while it yields.
//
// The page decides one thing about the game's frames: whether it is paused, hidden or
// without the focus after once having it. The game decides the rest.
var Host = (function() {
  var canvas = document.getElementById('screen');
  var notice = document.getElementById('notice');
  var worker = null;         // the game's, in a worker
  var deliver = null;        // hands a message to the game, once it runs
  var running = false, over = false, scripted = false;
  var waiting = [];          // messages for the game from before it started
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

  // The game's own frames show from now on: the page's title picture and its loading line go.
  function takeOver() {
    Loading.gameShown();
    document.getElementById('message').hidden = true;
  }

  function say(text, state) {
    over = true;
    notice.hidden = true;
    takeOver();
    Loading.say(text, state, false);
  }

  // The game's title shows: the web app manifest, the page's icon and the service worker
  // (kept for the next visit, and for playing with no network) come now, taking nothing
  // from the start.
  function titleShown() {
    var manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = Loading.named('manifest.webmanifest');
    document.head.appendChild(manifest);
    document.getElementById('icon').href = Loading.named('icons/icon-192.png');
    ServiceWorkerLink.register('sw.js');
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
      if (message.shown === 2 || !Loading.coverShown()) {
        takeOver();  // the title, or Setup's frame where no title picture shows
      }
      if (message.shown === 2) {
        window.talvorin.titleShownAt = performance.now();
        setTimeout(titleShown);
      }
    } else if (message.arrived !== undefined) {
      Loading.heard(message.arrived);  // the worker fetches the game's pictures
    } else if (message.scriptDone !== undefined) {
      over = true;
      document.body.dataset.scriptDone = String(message.scriptDone);
    } else if (message.ended !== undefined) {
      if (scripted) {
        document.body.dataset.scriptDone = String(message.ended);
      }
      say('The game has ended.\nReload the page to play again.', 'ended');
    } else if (message.fail !== undefined) {
      say('The game cannot start: ' + message.fail, 'error');
    } else if (message.abort !== undefined) {
      say('The game stopped because of an error:\n' + message.abort, 'error');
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
    focused = false;
    if (running) {
      Input.releaseAll();  // their key-ups and finger lifts go elsewhere now
    }
    onPauseChange();
  });
  document.addEventListener('visibilitychange', function() {
    hidden = document.visibilityState === 'hidden';
    onPauseChange();
  });

  // The module on this page's thread.
  function startHere() {
    deliver = function(message) { Module['hear'](message); };  // nothing to hand over
    window.Module = {
      screen: canvas,
      search: location.search,
      paused: paused(),
      testDisplay: testDisplay,
      toPage: function(message) {
        Promise.resolve(message).then(hear);  // once the game yields
      },
      locateFile: function(path, prefix) {
        return prefix + Loading.named(path);
      },
      loadFile: Loading.take,
      onAbort: function(what) {
        hear({abort: String(what)});
      },
    };
    pausedSent = paused();
    var script = document.createElement('script');
    script.async = true;
    script.src = Loading.named('index.js');
    script.onerror = function() {
      Loading.fail('its script did not arrive.');
    };
    document.body.appendChild(script);
    Loading.fetchOthers();
  }

  // The game's worker starts once the page has shown its words (Loading calls prepare), so
  // that it is ready by the time the game's script may come (once the title picture
  // shows); it first says whether it can host the game. Null where the page's thread hosts
  // it. Where it does, it also fetches the game's pictures (all but the title's), so that
  // their bytes never pass through this thread.
  var workerReady = null;

  function prepare() {
    if (workerReady === null) {
      workerReady = new Promise(startWorker);
    }
    return workerReady;
  }

  function startWorker(resolve) {
    var forced = new URLSearchParams(location.search).get('host');
    if (forced === 'page' || !canvas.transferControlToOffscreen || !window.Worker ||
        !Loading.build) {
      resolve(null);
      return;
    }
    var candidate;
    try {
      candidate = new Worker(Loading.named('game_worker.js'));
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
      } else if (!running) {
        Loading.fail('its script did not arrive.');
      } else if (!over) {
        say('The game stopped because of an error:\n' + (event.message || 'in its worker'),
            'error');
      }
    };
    candidate.gameStarting = function() {
      started = true;
    };
  }

  // The game, in its worker where it can run there; else here.
  function start() {
    prepare().then(function(ready) {
      if (ready === null) {
        startHere();
        return;
      }
      worker = ready;
      worker.gameStarting();
      var screen = canvas.transferControlToOffscreen();
      deliver = function(message) { worker.postMessage(message); };
      pausedSent = paused();
      // The title's picture, fetched here, goes along (handed over, not copied); the worker
      // fetches the others.
      Loading.titleFile.then(function(title) {
        worker.postMessage({start: {
          screen: screen, script: Loading.named('index.js'), wasm: Loading.named('index.wasm'),
          build: Loading.build, sizes: Loading.sizes, title: Loading.title, titleFile: title,
          search: location.search, paused: pausedSent, testDisplay: testDisplay,
        }}, title.bytes ? [screen, title.bytes.buffer] : [screen]);
      });
    });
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
    titleShownAt: 0,   // when the page heard that the game's title shows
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
