// talvorin.js -- the page's half of the web backend (em++ --js-library): the canvas, the
// keyboard, focus and visibility, and when the yielding game is woken up.
//
// web_backend.cpp calls web_start once, web_show and web_wait_for_frame at every present,
// and web_script_done, web_game_ended or web_fail at the end. The page calls its exports
// _web_key, _web_release_keys, _web_frame_due, _web_restart_pacing and _web_resumed_at,
// only while the game yields.
//
// Waking up: the game yields in web_wait_for_frame (Asyncify.handleSleep). At every display
// refresh (requestAnimationFrame) the game's own pacer (_web_frame_due, frame_pacer.cpp)
// decides whether the next frame runs; it then runs inside that callback, up to its next
// present. While the page is hidden, or has lost focus after once having it, no refresh is
// asked for: the game is paused where it was, and pacing starts afresh when it goes on.
// In script mode frames run back to back, one task each, with no pacing and no pause.

var LibraryTalvorin = {
  $TV: {
    canvas: null,
    context: null,
    imageData: null,
    staging: 0,
    codes: [],           // KeyboardEvent.code of the game's keys, in key-table order
    wakeUp: null,        // the yielding game's, until it is woken
    refreshAsked: false,
    hidden: false,
    focused: false,
    hadFocus: false,
    wasPaused: false,
    scripted: false,
    over: false,         // the script is used up, or the game has ended or failed
    channel: null,
    // Counters, and times in ms summed over the frames, for the tests and the benchmark.
    // A frame resumed on a refresh is: rewind (the saved wasm stack back), its work up to
    // the present's yield (compose, convert and upload among it), unwind (the stack saved).
    stats: {
      frames: 0, refreshes: 0, rects: 0, pixels: 0, imageDataMade: 0,
      composeMs: 0, convertMs: 0, uploadMs: 0, rewindMs: 0, workMs: 0, unwindMs: 0,
      longestWorkMs: 0,
      shownAt: [],      // performance.now() when each of the first three frames was shown
      lastShownAt: 0,
      waitAt: 0, askMs: 0,
    },

    paused: function() {
      return TV.hidden || (TV.hadFocus && !TV.focused);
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

    say: function(text, state) {
      var message = document.getElementById('message');
      message.textContent = text;
      message.hidden = false;
      document.body.dataset.state = state;
    },

    askRefresh: function() {
      if (TV.wakeUp !== null && !TV.refreshAsked && !TV.paused() && !TV.over && !TV.scripted) {
        TV.refreshAsked = true;
        var start = performance.now();
        requestAnimationFrame(TV.refresh);
        TV.stats.askMs = performance.now() - start;
      }
    },

    refresh: function(now) {
      TV.refreshAsked = false;
      TV.stats.refreshes++;
      if (TV.wakeUp === null || TV.paused()) {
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
      s.askMs = 0;
      var start = performance.now();
      wakeUp();
      if (TV.wakeUp !== null) {
        var resumedAt = _web_resumed_at();
        s.rewindMs += resumedAt - start;
        s.workMs += s.waitAt - resumedAt;
        s.longestWorkMs = Math.max(s.longestWorkMs, s.waitAt - resumedAt);
        s.unwindMs += performance.now() - s.waitAt - s.askMs;
      }
    },

    wait: function(wakeUp) {
      TV.stats.waitAt = performance.now();
      TV.stats.frames++;
      TV.wakeUp = wakeUp;
      if (TV.over) {
        return;  // never woken again
      }
      if (TV.scripted) {
        TV.channel.port2.postMessage(null);
        return;
      }
      TV.askRefresh();
    },

    onPauseChange: function() {
      var paused = TV.paused();
      document.getElementById('notice').hidden = !paused || TV.hidden || TV.over || TV.scripted;
      if (TV.wasPaused && !paused) {
        _web_restart_pacing();
        TV.askRefresh();
      }
      TV.wasPaused = paused;
    },

    onKey: function(event, down) {
      var index = TV.codes.indexOf(event.code);
      if (index < 0 || (down && (event.ctrlKey || event.altKey || event.metaKey))) {
        return;  // not the game's, or a browser shortcut
      }
      event.preventDefault();  // no scrolling, no other reaction of the page
      if (!(down && event.repeat)) {
        _web_key(index, down ? 1 : 0);
      }
    },

    snapshot: function() {
      var copy = {};
      for (var name in TV.stats) {
        copy[name] = name === 'shownAt' ? TV.stats[name].slice() : TV.stats[name];
      }
      copy.now = performance.now();
      copy.paused = TV.paused();
      copy.heapBytes = HEAPU8.length;
      return copy;
    },
  },

  web_start__deps: ['$TV'],
  web_start: function(staging, codes, codeCount) {
    TV.staging = staging;
    for (var i = 0; i < codeCount; ++i) {
      TV.codes.push(UTF8ToString(HEAP32[(codes >> 2) + i]));
    }
    TV.canvas = document.getElementById('screen');
    TV.context = TV.canvas.getContext('2d', {alpha: false});
    // A 2D canvas can lose its pixels (memory pressure); the staging buffer holds them all.
    TV.canvas.addEventListener('contextrestored', function() {
      TV.context.putImageData(TV.view(), 0, 0);
    });
    TV.hidden = document.visibilityState === 'hidden';
    TV.focused = TV.hadFocus = document.hasFocus();
    TV.wasPaused = TV.paused();
    window.addEventListener('keydown', function(e) { TV.onKey(e, true); });
    window.addEventListener('keyup', function(e) { TV.onKey(e, false); });
    window.addEventListener('focus', function() {
      TV.focused = TV.hadFocus = true;
      TV.onPauseChange();
    });
    window.addEventListener('blur', function() {
      TV.focused = false;
      _web_release_keys();  // their key-ups go elsewhere now
      TV.onPauseChange();
    });
    document.addEventListener('visibilitychange', function() {
      TV.hidden = document.visibilityState === 'hidden';
      TV.onPauseChange();
    });
    TV.scripted = Module['keyScript'] !== undefined;
    if (TV.scripted) {
      TV.channel = new MessageChannel();
      TV.channel.port1.onmessage = TV.resume;
    }
    window.talvorin = {stats: TV.snapshot};
    document.getElementById('message').hidden = true;
    document.body.dataset.state = 'running';
    return TV.scripted ? allocateUTF8(Module['keyScript']) : 0;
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
    s.lastShownAt = performance.now();
    if (s.shownAt.length < 3) {
      s.shownAt.push(s.lastShownAt);
    }
  },

  web_wait_for_frame__deps: ['$TV', '$Asyncify'],
  web_wait_for_frame: function() {
    return Asyncify.handleSleep(TV.wait);
  },

  web_script_done__deps: ['$TV'],
  web_script_done: function(frames) {
    TV.over = true;
    document.body.dataset.scriptDone = String(frames);
  },

  web_game_ended__deps: ['$TV'],
  web_game_ended: function(frames) {
    TV.over = true;
    document.getElementById('notice').hidden = true;
    if (TV.scripted) {
      document.body.dataset.scriptDone = String(frames);
    }
    TV.say('The game has ended.\nReload the page to play again.', 'ended');
  },

  web_fail__deps: ['$TV'],
  web_fail: function(message) {
    TV.over = true;
    TV.say('The game cannot start: ' + UTF8ToString(message), 'error');
  },
};

mergeInto(LibraryManager.library, LibraryTalvorin);
