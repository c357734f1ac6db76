// talvorin.js -- the game's half of the web backend (em++ --js-library): it draws the frames,
// runs the frame loop and hears the page. It runs wherever the module runs: in a dedicated
// worker drawing into an OffscreenCanvas (game_worker.js), or on the page's own thread where
// a browser cannot do that. The page (page/*.js) keeps the keyboard, touch, pads, layout,
// full screen, focus and visibility, and the loading of files.
//
// Both hosts give the module (game_module.js makes it) the same things:
//   Module.screen          the canvas to draw on (a canvas element or an OffscreenCanvas);
//   Module.loadFile(name)  a promise of a picture file's {bytes}, or {error} (site_files.js);
//   Module.later           the pictures play does not wait for (the title, the end
//                          screens);
//   Module.toPage(message) a message to the page, which hears it while the game yields;
//   Module.keyScript       in script mode, the key script's text (game_module.js has it from
//                          the page's ?keys= or ?script=);
//   Module.hear(message)   set here: the host calls it with the page's messages, which come
//                          only while the game yields.
//
// Every message between the page (page/host.js) and the game, in both directions:
//   page -> game  {key: [index, down]}      a game key went down or up (page/input.js)
//                 {release: true}           the page lost the keys: every key is let go
//                 {pads: [[stick, trigger, buttons], ...]}  what the pads hold, on a change
//                 {paused: bool}            hidden, or without the focus it once had
//                 {test: name, id, args}    tests and benchmarks only (window.talvorin)
//   game -> page  {running: codes, scripted} the game listens, with its keys' codes
//                 {shown: n, waiting: names} the game's n-th frame is on the canvas (1 is
//                                           Setup's, 2 the title's), drawing those pictures
//                                           still on their way: sent for the first two, and
//                                           for every frame whose pictures on their way
//                                           are not the frame's before
//                 {allIn: true}             the pictures play did not wait for have come (or
//                                           cannot be had)
//                 {scriptDone: frames}      a key script has run out (script mode)
//                 {ended: frames}           End on the title, or the window's end
//                 {fail: text}              the game refused to start (a bad key script)
//                 {stopped: why, error}     the game could not load, or stopped (game_module.js)
//                 {reply: id, value}        the answer to a test's ask
// and between the page and the game's worker only (game_worker.js):
//   worker -> page {canHost: bool}          first: whether it can host the game
//                 {arrived: bytes}          bytes of the game's files arrived there
//                 {titleFile: Blob or null} the title's picture has come, or cannot be had
//                 {console: line, error}    the module's console lines
//   page -> worker {start: settings}        GameModule.start's settings and the build's
//                                           files, and those the page fetches itself
//                 {file: name, got}         one of those: SiteFiles's {bytes} or {why, error}
//
// web_backend.cpp calls web_start once, web_await_file before it reads each picture file
// (and web_take_arrivals after each wait, for the pictures that come later), web_waiting
// before a frame shows when the pictures still on their way that it draws have changed,
// web_show and web_wait_for_frame at every present, and web_script_done, web_game_ended or
// web_fail at the end.
//
// Waking up: the game yields in web_wait_for_frame (Asyncify.handleSleep). At every display
// refresh (requestAnimationFrame: the worker's own, or the page's) the game's own pacer
// (_web_frame_due, frame_pacer.cpp) decides whether the next frame runs; it then runs inside
// that callback, up to its next present. While the page is paused (hidden, or without the
// focus after once having it) no refresh is asked for, and pacing starts afresh when it goes
// on. In script mode frames run back to back, up to 10 ms of them a task, with no pacing and
// no pause.

var LibraryTalvorin = {
  $TV: {
    context: null,
    imageData: null,
    staging: 0,
    wakeUp: null,        // the yielding game's, until it is woken
    refreshAsked: false,
    paused: false,
    scripted: false,
    over: false,         // the script is used up, or the game has ended or failed
    filesIn: {},         // picture files written into the module's file system
    late: {},            // files play does not wait for: null while on the way, then got
    arrivals: false,     // one of those has come (or failed) since the game last asked
    shown: 0,            // frames put on the canvas
    waitingFor: [],      // the pictures on their way the frame drew (web_waiting)
    waitingNews: false,  // ... which the page has not heard yet
    // The keys reach the game from the wait after its first frame, the first that the next
    // frame's keys count for; those that come before wait till then, in order.
    pendingKeys: [],     // [key index, down], or null once keys flow
    // A display the tests refresh themselves (Module.testDisplay): the refreshes asked for
    // wait here until a test runs them, with the times it gives.
    testRefreshes: null,
    testTime: 0,
    // Counters, and times in ms summed over the frames, for the tests and the benchmark.
    // A frame resumed on a refresh is: rewind (the saved wasm stack back), its work up to
    // the present's yield (compose, convert and upload among it), unwind (the stack saved).
    stats: {
      frames: 0, refreshes: 0, rects: 0, pixels: 0, imageDataMade: 0,
      composeMs: 0, convertMs: 0, uploadMs: 0, rewindMs: 0, workMs: 0, unwindMs: 0,
      longestWorkMs: 0, firstShownAt: 0, titleShownAt: 0, nextShownAt: 0, lastShownAt: 0,
      waitAt: 0,
      laterIn: 0,  // pictures play did not wait for that have come (or cannot be had)
    },

    toPage: function(message) {
      Module['toPage'](message);
    },

    // Text between the game and JavaScript, UTF-8 and ending in a zero byte in wasm memory.
    // Done here, not with emscripten's own string helpers: which of those a link gets
    // changes between its releases (allocateUTF8 was in every 3.1.6 link, and is in no
    // 3.1.69 link that does not ask for it by name), and a helper missing there is a
    // ReferenceError only when the game first calls it.
    decoder: null,
    encoder: null,

    textAt: function(address) {
      var end = address;
      while (HEAPU8[end]) {  // undefined past the heap's end
        ++end;
      }
      if (TV.decoder === null) {
        TV.decoder = new TextDecoder();
      }
      // A copy: TextDecoder refuses a view of a growable or shared buffer, which emscripten
      // may give the heap (GROWABLE_ARRAYBUFFERS, threads).
      return TV.decoder.decode(HEAPU8.slice(address, end));
    },

    // The text in memory of its own (the game frees it), or 0 when there is no room.
    newText: function(text) {
      if (TV.encoder === null) {
        TV.encoder = new TextEncoder();
      }
      var bytes = TV.encoder.encode(text);
      var address = _malloc(bytes.length + 1);
      if (address !== 0) {
        HEAPU8.set(bytes, address);  // HEAPU8 after the malloc: it may have grown the heap
        HEAPU8[address + bytes.length] = 0;
      }
      return address;
    },

    // Script mode's frames, back to back: a task runs them for up to 10 ms, then the next
    // goes on after whatever is waiting (a message to itself, which no timer's minimum delay
    // holds back), so that the page's messages are heard in between. Each task's drawing is
    // one commit of the canvas, at most about a hundred a second, as a display would take
    // them: a task a frame made thousands, and WebKitGTK's compositor now and then crashed
    // the page's process with a worker's canvas committed that often.
    soonChannel: null,
    inRun: false,   // a task is running frames
    another: false,  // ... and the last of them asked for the next

    resumeSoon: function() {
      if (TV.inRun) {
        TV.another = true;
        return;
      }
      if (TV.soonChannel === null) {
        TV.soonChannel = new MessageChannel();
        TV.soonChannel.port1.onmessage = TV.runFrames;
      }
      TV.soonChannel.port2.postMessage(null);
    },

    runFrames: function() {
      var until = performance.now() + 10;
      TV.inRun = true;
      do {
        TV.another = false;
        TV.resume();
      } while (TV.another && performance.now() < until);
      TV.inRun = false;
      if (TV.another) {
        TV.resumeSoon();
      }
    },

    // An ImageData over the staging buffer; remade when memory growth has replaced the heap.
    view: function() {
      if (TV.imageData === null || TV.imageData.data.buffer !== HEAPU8.buffer) {
        TV.imageData = new ImageData(
            new Uint8ClampedArray(HEAPU8.buffer, TV.staging, 1920 * 1080 * 4), 1920, 1080);
        TV.stats.imageDataMade++;
      }
      return TV.imageData;
    },

    // ---- the frame loop

    askRefresh: function() {
      if (TV.wakeUp !== null && !TV.refreshAsked && !TV.paused && !TV.over && !TV.scripted) {
        TV.refreshAsked = true;
        if (TV.testRefreshes !== null) {
          TV.testRefreshes.push(TV.refresh);
        } else {
          requestAnimationFrame(TV.refresh);
        }
      }
    },

    refresh: function(now) {
      TV.refreshAsked = false;
      TV.stats.refreshes++;
      if (TV.wakeUp === null || TV.paused) {
        return;
      }
      if (_web_frame_due(now / 1000)) {
        TV.resume();
      } else {
        TV.askRefresh();
      }
    },

    // Runs the next frame, up to its present's yield (or the end of the game).
    resume: function() {
      var wakeUp = TV.wakeUp;
      var s = TV.stats;
      TV.wakeUp = null;
      var start = performance.now();
      wakeUp();
      if (TV.wakeUp !== null) {
        var resumedAt = _web_resumed_at();
        s.rewindMs += resumedAt - start;
        s.workMs += s.waitAt - resumedAt;
        s.longestWorkMs = Math.max(s.longestWorkMs, s.waitAt - resumedAt);
        s.unwindMs += performance.now() - s.waitAt;
      }
    },

    wait: function(wakeUp) {
      TV.stats.waitAt = performance.now();
      TV.stats.frames++;
      TV.wakeUp = wakeUp;
      if (TV.pendingKeys !== null) {
        var pending = TV.pendingKeys;
        TV.pendingKeys = null;
        pending.forEach(function(key) { _web_key(key[0], key[1] ? 1 : 0); });
      }
      if (TV.over) {
        return;  // never woken again
      }
      if (TV.scripted) {
        TV.resumeSoon();
        return;
      }
      TV.askRefresh();
    },

    // ---- the page's messages

    hear: function(message) {
      if (message.key !== undefined) {
        if (TV.pendingKeys !== null) {
          TV.pendingKeys.push(message.key);
        } else {
          _web_key(message.key[0], message.key[1] ? 1 : 0);
        }
      } else if (message.release) {
        if (TV.pendingKeys !== null) {
          TV.pendingKeys = [];  // their key-ups may never come
        }
        _web_release_keys();
      } else if (message.pads !== undefined) {
        _web_pads_begin();
        message.pads.forEach(function(pad) { _web_pad(pad[0], pad[1], pad[2]); });
        _web_pads_end();
      } else if (message.paused !== undefined) {
        var was = TV.paused;
        TV.paused = message.paused;
        if (was && !TV.paused) {
          _web_restart_pacing();
          TV.askRefresh();
        }
      } else if (message.test !== undefined) {
        var value = TV.tests[message.test].apply(null, message.args || []);
        TV.toPage({reply: message.id, value: value});
      }
    },

    // What tests and benchmarks ask (page/host.js's talvorin.*); nothing else reads them.
    tests: {
      stats: function() {
        var copy = {};
        for (var name in TV.stats) {
          copy[name] = TV.stats[name];
        }
        copy.now = performance.now();
        copy.paused = TV.paused;
        copy.refreshAsked = TV.refreshAsked;
        copy.heapBytes = HEAPU8.length;
        copy.worker = typeof WorkerGlobalScope !== 'undefined';
        return copy;
      },
      // RGBA bytes of a part of the canvas, as it shows them.
      pixels: function(x, y, width, height) {
        return TV.context.getImageData(x, y, width, height).data;
      },
      // The next `count` refreshes of the test's display at `hz`: how many frames they ran;
      // null while the game waits for no refresh (it is still starting, or paused).
      refresh: function(hz, count) {
        if (TV.testRefreshes === null || TV.testRefreshes.length === 0 || TV.paused) {
          return null;
        }
        var before = TV.stats.frames;
        for (var k = 0; k < count; ++k) {
          TV.testTime += 1000 / hz;
          var due = TV.testRefreshes;
          TV.testRefreshes = [];
          due.forEach(function(callback) { callback(TV.testTime); });
        }
        return TV.stats.frames - before;
      },
      // Refreshes at 60 Hz until one more frame has run (at most 10): how many frames ran.
      step: function() {
        var before = TV.stats.frames;
        for (var k = 0; k < 10 && TV.stats.frames === before && !TV.over &&
                        TV.testRefreshes !== null && TV.testRefreshes.length > 0; ++k) {
          TV.tests.refresh(60, 1);
        }
        return TV.stats.frames - before;
      },
      // Makes the module's memory grow (replacing the heap under the canvas's ImageData).
      grow: function(bytes) {
        return _malloc(bytes) !== 0;
      },
    },
  },

  web_start__deps: ['$TV', 'malloc'],
  web_start: function(staging, codes, codeCount) {
    TV.staging = staging;
    var names = [];
    for (var i = 0; i < codeCount; ++i) {
      names.push(TV.textAt(HEAP32[(codes >> 2) + i]));
    }
    var screen = Module['screen'];
    // The canvas's pixels stay in memory, not on the GPU (willReadFrequently): the game only
    // puts its own finished pixels there. A worker's canvas on the GPU crashes the page in
    // WebKitGTK (2.50) within minutes of play: the GPU cache of the worker's canvas is used
    // by several threads at once, and the page's process dies on one of its checks.
    TV.context = screen.getContext('2d', {alpha: false, willReadFrequently: true});
    // A 2D canvas can lose its pixels (memory pressure); the staging buffer holds them all.
    screen.addEventListener('contextrestored', function() {
      TV.context.putImageData(TV.view(), 0, 0);
    });
    TV.paused = !!Module['paused'];
    TV.scripted = Module['keyScript'] !== undefined;
    if (Module['testDisplay']) {
      TV.testRefreshes = [];
      TV.testTime = performance.now();
    }
    Module['hear'] = TV.hear;
    TV.toPage({running: names, scripted: TV.scripted});
    if (!TV.scripted) {
      return 0;
    }
    var script = TV.newText(Module['keyScript']);
    if (script === 0) {
      throw new Error('no room in memory for a key script of ' + Module['keyScript'].length +
                      ' characters');
    }
    return script;
  },

  web_show__deps: ['$TV'],
  web_show: function(rects, count, composeMs, convertMs) {
    var s = TV.stats;
    var start = performance.now();
    if (count > 0) {
      var image = TV.view();
      for (var i = 0, r = rects >> 2; i < count; ++i, r += 4) {
        var w = HEAP32[r + 2], h = HEAP32[r + 3];
        TV.context.putImageData(image, 0, 0, HEAP32[r], HEAP32[r + 1], w, h);
        s.pixels += w * h;
      }
      s.rects += count;
    }
    s.uploadMs += performance.now() - start;
    s.composeMs += composeMs;
    s.convertMs += convertMs;
    s.lastShownAt = performance.now() + performance.timeOrigin;
    TV.shown++;
    if (TV.shown === 1) {
      s.firstShownAt = s.lastShownAt;
    }
    if (TV.shown === 2) {
      s.titleShownAt = s.lastShownAt;
    }
    if (TV.shown === 3) {
      s.nextShownAt = s.lastShownAt;  // play's first, where Enter was held on the title
    }
    // Setup's frame, then the title's, from which it plays; and a frame that waits for
    // other pictures than the one before (the page covers the title's screen with its own
    // title while the title is one of them).
    if (TV.shown <= 2 || TV.waitingNews) {
      TV.waitingNews = false;
      TV.toPage({shown: TV.shown, waiting: TV.waitingFor});
    }
  },

  web_wait_for_frame__deps: ['$TV', '$Asyncify'],
  web_wait_for_frame: function() {
    return Asyncify.handleSleep(TV.wait);
  },

  // A picture file, fetched once by the host (Module.loadFile: site_files.js), into the
  // module's file system where the game reads it: 0, or 2 with the reason it cannot be had
  // in *reason. A file play does not wait for (Module.later: the title, the end screens)
  // answers 1 while it is on its way; web_take_arrivals says when it has come.
  web_await_file__deps: ['$TV', '$Asyncify', '$FS', 'malloc'],
  web_await_file: function(path, mayComeLater, reason) {
    var name = TV.textAt(path);
    function answer(got) {
      if (got.bytes) {
        return 0;
      }
      HEAP32[reason >> 2] = TV.newText(got.error || 'it cannot be had');  // 0: no words
      return 2;
    }
    function keep(got) {
      if (got.bytes) {
        var slash = name.lastIndexOf('/');
        if (slash > 0) {
          FS.mkdirTree(name.slice(0, slash));
        }
        FS.writeFile(name, got.bytes);
        TV.filesIn[name] = true;
      }
      var later = Module['later'] || [];
      if (later.indexOf(name) >= 0) {
        TV.late[name] = got;
        TV.arrivals = true;
        TV.stats.laterIn++;
        if (later.every(function(n) { return TV.late[n]; })) {
          TV.toPage({allIn: true});
        }
      }
      return got;
    }
    if (Asyncify.state === Asyncify.State.Normal) {  // not the wake-up's return
      if (TV.filesIn[name]) {
        return 0;  // read before (the map chips are, at every Setup)
      }
      // A key script waits for every picture, as the replay tool has them all from the
      // start: its frames run back to back, and must not depend on when a file comes.
      if (TV.late[name] !== undefined || (mayComeLater && !TV.scripted &&
                                          (Module['later'] || []).indexOf(name) >= 0)) {
        if (TV.late[name] === undefined) {
          TV.late[name] = null;
          Module['loadFile'](name).then(keep);
        }
        return TV.late[name] === null ? 1 : answer(TV.late[name]);
      }
    }
    return Asyncify.handleSleep(function(wakeUp) {
      Module['loadFile'](name).then(function(got) {
        wakeUp(answer(keep(got)));
      });
    });
  },

  web_take_arrivals__deps: ['$TV'],
  web_take_arrivals: function() {
    var arrivals = TV.arrivals;
    TV.arrivals = false;
    return arrivals ? 1 : 0;
  },

  web_waiting__deps: ['$TV'],
  web_waiting: function(names) {
    TV.waitingFor = TV.textAt(names).split('\n').filter(function(name) { return name; });
    TV.waitingNews = true;
  },

  web_script_done__deps: ['$TV'],
  web_script_done: function(frames) {
    TV.over = true;
    TV.toPage({scriptDone: frames});
  },

  web_game_ended__deps: ['$TV'],
  web_game_ended: function(frames) {
    TV.over = true;
    TV.toPage({ended: frames});
  },

  web_fail__deps: ['$TV'],
  web_fail: function(message) {
    TV.over = true;
    TV.toPage({fail: TV.textAt(message)});
  },
};

mergeInto(LibraryManager.library, LibraryTalvorin);
