// talvorin.js -- the page's half of the web backend (em++ --js-library): the canvas, the
// keyboard, gamepads, the touch controls and their layout, full screen, focus and
// visibility, and when the yielding game is woken up.
//
// web_backend.cpp calls web_start once, web_await_file before it reads each picture file,
// web_yield now and then while loading pictures,
// web_fault_in before the first present, web_show and web_wait_for_frame at every present,
// web_decode_elsewhere for every large picture it loads, and web_script_done,
// web_game_ended or web_fail at the end. The page calls its exports (_web_key,
// _web_release_keys, _web_frame_due, _web_pixels_ready, ...) only while the game yields.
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
    filesIn: {},         // picture files written into the module's file system
    shown: 0,            // frames put on the canvas
    // Counters, and times in ms summed over the frames, for the tests and the benchmark.
    // A frame resumed on a refresh is: rewind (the saved wasm stack back), its work up to
    // the present's yield (compose, convert and upload among it), unwind (the stack saved).
    stats: {
      frames: 0, refreshes: 0, rects: 0, pixels: 0, imageDataMade: 0,
      composeMs: 0, convertMs: 0, uploadMs: 0, rewindMs: 0, workMs: 0, unwindMs: 0,
      longestWorkMs: 0,
      picturesIn: 0, longestPictureSliceMs: 0, firstArrivedAt: 0, firstPictureAt: 0,
      shownAt: [],      // performance.now() when each of the first three frames was shown
      lastShownAt: 0,
      waitAt: 0, askMs: 0,
    },

    // Runs `work` in a task of its own, after whatever the page has waiting: a message to
    // itself, which no timer's minimum delay holds back. One channel serves them all, in
    // the order they were asked for.
    soonChannel: null,
    soonQueue: [],

    soon: function(work) {
      if (TV.soonChannel === null) {
        TV.soonChannel = new MessageChannel();
        TV.soonChannel.port1.onmessage = function() {
          TV.soonQueue.shift()();
        };
      }
      TV.soonQueue.push(work);
      TV.soonChannel.port2.postMessage(null);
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

    // The game's own frames show from now on: the page's title picture and its loading
    // line go.
    takeOver: function() {
      if (Module['gameShown']) {
        Module['gameShown']();
      }
      document.getElementById('message').hidden = true;
    },

    say: function(text, state) {
      TV.takeOver();
      Module['say'](text, state, false);
    },

    askRefresh: function() {
      if (TV.wakeUp !== null && !TV.refreshAsked && !TV.paused() && !TV.over && !TV.scripted &&
          !TV.waitingFirst) {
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
      TV.readPads();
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
      if (TV.stats.frames === 1) {
        TV.keysFlow();
      }
      if (TV.over || TV.waitingFirst) {
        return;  // never woken again, or once the first picture is in
      }
      if (TV.scripted) {
        TV.soon(TV.resume);
        return;
      }
      TV.askRefresh();
    },

    // The picture worker (picture_worker.js): the large pictures are decoded there, off this
    // thread. The first one the game loads is the one its first screen shows (the title), so
    // the frames after the first wait for it; the others come while the game runs, and one
    // needed before it comes is decoded by the game itself. Keys are taken all the while.
    worker: null,
    firstPicture: null,
    waitingFirst: false,

    startWorker: function() {
      TV.worker = Module['pictureWorker'] || null;  // started by the page (shell.html)
      if (TV.worker === null || TV.worker.failed) {
        TV.worker = null;  // none, or its script could not be had
        return;
      }
      TV.worker.onmessage = TV.onPicture;
      TV.worker.addEventListener('error', function() {
        TV.worker = null;
        _web_decode_here();
        TV.firstIn();
      });
    },

    // A picture's pixels are copied into the game's memory a slice per task, one picture at
    // a time, so that no task is long: a whole screen's 8 MB at once can take 50 ms, more
    // where the kernel is slow to supply fresh pages (the copy writes 2,000 of them).
    incoming: [],
    copying: null,

    onPicture: function(event) {
      if (TV.stats.firstArrivedAt === 0) {
        TV.stats.firstArrivedAt = performance.now();
      }
      TV.incoming.push(event.data);
      if (TV.copying === null) {
        TV.copyNext();
      }
    },

    copyNext: function() {
      var message = TV.incoming.shift();
      if (message === undefined) {
        TV.copying = null;
        return;
      }
      if (message.error !== undefined) {
        var reason = allocateUTF8(message.error);
        _web_pixels_failed(message.image, reason);
        _free(reason);
        TV.pictureIn(message.image);
        TV.copyNext();
        return;
      }
      var at = message.pixels.byteLength === message.width * message.height * 4 ?
          _web_pixels_memory(message.width, message.height) : 0;
      if (at === 0) {
        TV.pictureIn(message.image);  // no picture has that size: it stays with the game
        TV.copyNext();
        return;
      }
      TV.copying = {message: message, at: at, done: 0};
      TV.copySlice();
    },

    copySlice: function() {
      var copying = TV.copying, start = performance.now();
      var bytes = new Uint8Array(copying.message.pixels);
      var end = Math.min(bytes.length, copying.done + (1 << 18));
      HEAPU8.set(bytes.subarray(copying.done, end), copying.at + copying.done);
      copying.done = end;
      TV.stats.longestPictureSliceMs =
          Math.max(TV.stats.longestPictureSliceMs, performance.now() - start);
      if (end < bytes.length) {
        TV.soon(TV.copySlice);
        return;
      }
      _web_pixels_ready(copying.message.image);
      if (TV.worker !== null) {  // for the worker's next picture of that size
        TV.worker.postMessage({spare: copying.message.pixels}, [copying.message.pixels]);
      }
      TV.pictureIn(copying.message.image);
      TV.copyNext();
    },

    later: [],

    post: function(image, bytes, size) {
      if (TV.worker !== null) {
        var copy = HEAPU8.slice(bytes, bytes + size).buffer;
        TV.worker.postMessage({image: image, bytes: copy}, [copy]);
      }
    },

    postLater: function() {
      var next = TV.later.shift();
      if (next !== undefined) {
        TV.post.apply(null, next);
        setTimeout(TV.postLater);
      }
    },

    pictureIn: function(image) {
      TV.stats.picturesIn++;
      if (image === TV.firstPicture) {
        TV.stats.firstPictureAt = performance.now();
        TV.firstIn();
      }
    },

    firstIn: function() {
      if (!TV.waitingFirst) {
        return;
      }
      TV.waitingFirst = false;
      if (TV.wakeUp !== null && !TV.over) {
        if (TV.scripted) {
          TV.soon(TV.resume);
        } else {
          TV.askRefresh();
        }
      }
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

    // The keyboard's keys reach the game from the wait after its first frame, the first that
    // the next frame's keys count for. Those pressed before, since the page opened (kept by
    // shell.html until the game starts, then here), wait till then, in order.
    pendingKeys: [],     // [key index, down], or null once keys flow

    listenToKeys: function() {
      var early = Module['takeEarlyKeys'] ? Module['takeEarlyKeys']() : [];
      early.forEach(function(key) {
        var index = TV.codes.indexOf(key[0]);
        if (index >= 0) {
          TV.showTouch(false);  // a keyboard player
          TV.pendingKeys.push([index, key[1]]);
        }
      });
      window.addEventListener('keydown', function(e) { TV.onKey(e, true); });
      window.addEventListener('keyup', function(e) { TV.onKey(e, false); });
    },

    keysFlow: function() {
      var pending = TV.pendingKeys;
      TV.pendingKeys = null;
      pending.forEach(function(key) { TV.hold(key[0], 'keyboard', key[1]); });
    },

    onKey: function(event, down) {
      var index = TV.codes.indexOf(event.code);
      if (index < 0 || (down && (event.ctrlKey || event.altKey || event.metaKey))) {
        return;  // not the game's, or a browser shortcut
      }
      event.preventDefault();  // no scrolling, no other reaction of the page
      if (down) {
        TV.showTouch(false);  // a keyboard player
      }
      if (!(down && event.repeat)) {
        if (TV.pendingKeys !== null) {
          TV.pendingKeys.push([index, down]);
        } else {
          TV.hold(index, 'keyboard', down);
        }
      }
    },

    // Every key has its holders: the keyboard and each finger (pointer) on its button. The
    // game hears a key go down when its first holder comes and up when the last one goes,
    // through the same call as the keyboard's, so taps latch alike.
    holders: [],
    pointers: {},        // pointerId -> the key index under that finger, or -1

    hold: function(index, holder, down) {
      var holders = TV.holders[index];
      var was = holders.size;
      if (down) {
        holders.add(holder);
      } else {
        holders.delete(holder);
      }
      if (was === 0 && holders.size > 0) {
        _web_key(index, 1);
      } else if (was > 0 && holders.size === 0) {
        _web_key(index, 0);
      }
    },

    // Gamepads with the standard layout, read at every display refresh (so a quick press
    // between two frames is still seen) and handed to the game, whose pad rule is the
    // desktop's. A pad plugged in or out is simply there or not at the next reading.
    padCount: 0,         // pads handed over at the last reading

    readPads: function() {
      var pads = navigator.getGamepads ? navigator.getGamepads() : [];
      var count = 0, pressed = false, held = TV.padButtonHeld;
      for (var i = 0; i < pads.length; ++i) {
        var pad = pads[i];
        if (!pad || !pad.connected || pad.mapping !== 'standard') {
          continue;
        }
        if (count === 0) {
          _web_pads_begin();
        }
        ++count;
        var b = pad.buttons;
        // Bits as web_pad reads them (web_backend.cpp).
        var bits = (held(b, 0) ? 1 : 0) | (held(b, 1) ? 2 : 0) | (held(b, 2) ? 4 : 0) |
                   (held(b, 9) ? 8 : 0) | (held(b, 8) ? 16 : 0) | (held(b, 12) ? 32 : 0) |
                   (held(b, 14) ? 64 : 0) | (held(b, 15) ? 128 : 0);
        var stick = Math.max(-1, Math.min(1, +pad.axes[0] || 0));
        var trigger = b[7] ? Math.max(0, Math.min(1, +b[7].value || 0)) : 0;
        _web_pad(Math.round(stick * 32767), Math.round(trigger * 32767), bits);
        pressed = pressed || bits !== 0;
      }
      if (count === 0 && TV.padCount > 0) {
        _web_pads_begin();  // the last pad is gone: its keys go up
      }
      if (count > 0 || TV.padCount > 0) {
        _web_pads_end();
      }
      TV.padCount = count;
      if (pressed) {
        TV.showTouch(false);  // a pad player
      }
    },

    padButtonHeld: function(buttons, index) {
      var button = buttons[index];
      return button !== undefined && button !== null && (button.pressed || button.value > 0.5);
    },

    releaseAll: function() {
      if (TV.pendingKeys !== null) {
        TV.pendingKeys = [];  // their key-ups may never come
      }
      TV.holders.forEach(function(holders) { holders.clear(); });
      TV.pointers = {};
      _web_release_keys();
    },

    // The game key of the control at a point of the page, or -1.
    keyAt: function(x, y) {
      var element = document.elementFromPoint(x, y);
      var button = element && element.closest ? element.closest('button[data-code]') : null;
      return button ? TV.codes.indexOf(button.dataset.code) : -1;
    },

    onPointerDown: function(event) {
      if (event.pointerType !== 'mouse') {
        TV.showTouch(true);
      }
      var button = event.target.closest ? event.target.closest('button[data-code]') : null;
      if (button === null) {
        return;
      }
      event.preventDefault();  // no focus, no selection, no emulated mouse events
      var index = TV.codes.indexOf(button.dataset.code);
      TV.pointers[event.pointerId] = index;
      TV.hold(index, event.pointerId, true);
    },

    // A finger sliding from one button to another takes its key along; off the buttons,
    // it holds nothing until it slides onto one again.
    onPointerMove: function(event) {
      var was = TV.pointers[event.pointerId];
      if (was === undefined) {
        return;
      }
      var now = TV.keyAt(event.clientX, event.clientY);
      if (now !== was) {
        if (was >= 0) {
          TV.hold(was, event.pointerId, false);
        }
        if (now >= 0) {
          TV.hold(now, event.pointerId, true);
        }
        TV.pointers[event.pointerId] = now;
      }
    },

    onPointerUp: function(event) {
      var was = TV.pointers[event.pointerId];
      if (was === undefined) {
        return;
      }
      delete TV.pointers[event.pointerId];
      if (was >= 0) {
        TV.hold(was, event.pointerId, false);
      }
    },

    // A button pressed without a pointer (a screen reader, a switch): one tap of its key.
    onClick: function(event) {
      var button = event.target.closest ? event.target.closest('button[data-code]') : null;
      if (button !== null && event.detail === 0) {
        var index = TV.codes.indexOf(button.dataset.code);
        TV.hold(index, 'click', true);
        TV.hold(index, 'click', false);
      }
    },

    touchShown: false,

    showTouch: function(shown) {
      if (TV.touchShown !== shown) {
        TV.touchShown = shown;
        document.getElementById('controls').hidden = !shown;
        TV.layout();
      }
    },

    // Where the picture and the controls go (body's data-layout):
    //   bars      landscape, the controls in the black bars beside the picture
    //   over      landscape without room in the bars: translucent over its lower corners
    //   portrait  the picture at the top, the controls below it
    //   keyboard  no touch controls: the picture centred
    layout: function() {
      var W = document.documentElement.clientWidth, H = document.documentElement.clientHeight;
      var body = document.body;
      var fullScreen = document.getElementById('fullscreen');
      if (!TV.touchShown) {
        body.dataset.layout = 'keyboard';
        TV.place(fullScreen, W - 92, 4, 88, 36);
        return;
      }
      var big = Math.round(Math.max(48, Math.min(96, Math.min(W, H) * 0.17)));
      var gap = function(size) { return Math.max(6, Math.round(size / 9)); };
      var small = function(size) { return Math.max(40, Math.round(size * 0.55)); };
      var pw = Math.min(W, H * 16 / 9), ph = pw * 9 / 16;
      var spots = {};
      var mode = 'over';
      if (H > W) {
        // Below the picture: a row of the screens' buttons, and the thumbs' at the bottom.
        var s = Math.min(big, H - ph - small(big) - 3 * gap(big));
        if (s >= 44) {
          mode = 'portrait';
          var g = gap(s), m = small(s), w = Math.min(Math.round(s * 1.4), (W - 5 * g) / 4);
          var row = (W - 4 * w - 3 * g) / 2;
          ['Enter', 'Escape', 'End', 'fullscreen'].forEach(function(name, k) {
            spots[name] = [row + k * (w + g), ph + g, w, m];
          });
          spots.ArrowLeft = [g, H - g - s, s, s];
          spots.ArrowRight = [2 * g + s, H - g - s, s, s];
          spots.ArrowUp = [W - 2 * g - 2 * s, H - g - s, s, s];
          spots.Space = [W - g - s, H - g - s, s, s];
        }
      } else {
        var bar = (W - pw) / 2;
        var s = Math.min(big, Math.floor(bar - 2 * gap(big)));
        var g = gap(s), m = small(s);
        if (s >= 56 && 2 * s + 2 * m + 5 * g <= H) {
          // One column in each bar: the screens' buttons at the top, the thumbs' below.
          mode = 'bars';
          var left = (bar - s) / 2, right = W - bar + left;
          spots.Escape = [left, g, s, m];
          spots.End = [left, 2 * g + m, s, m];
          spots.Enter = [right, g, s, m];
          spots.fullscreen = [right, 2 * g + m, s, m];
          spots.ArrowLeft = [left, H - 2 * g - 2 * s, s, s];
          spots.ArrowRight = [left, H - g - s, s, s];
          spots.ArrowUp = [right, H - 2 * g - 2 * s, s, s];
          spots.Space = [right, H - g - s, s, s];
        }
      }
      if (mode === 'over') {
        // The picture's corners: the thumbs' buttons below, the screens' above.
        var x0 = (W - pw) / 2, y0 = (H - ph) / 2, s = Math.min(big, Math.floor(ph / 4));
        var g = gap(s), m = small(s), w = Math.round(s * 1.2);
        spots.Escape = [x0 + g, y0 + g, w, m];
        spots.End = [x0 + 2 * g + w, y0 + g, w, m];
        spots.Enter = [x0 + pw - 2 * g - 2 * w, y0 + g, w, m];
        spots.fullscreen = [x0 + pw - g - w, y0 + g, w, m];
        spots.ArrowLeft = [x0 + g, y0 + ph - g - s, s, s];
        spots.ArrowRight = [x0 + 2 * g + s, y0 + ph - g - s, s, s];
        spots.ArrowUp = [x0 + pw - 2 * g - 2 * s, y0 + ph - g - s, s, s];
        spots.Space = [x0 + pw - g - s, y0 + ph - g - s, s, s];
      }
      body.dataset.layout = mode;
      document.querySelectorAll('#controls button').forEach(function(button) {
        TV.place.apply(null, [button].concat(spots[button.dataset.code]));
        TV.fitLabel(button);
      });
      TV.place.apply(null, [fullScreen].concat(spots.fullscreen));
      TV.fitLabel(fullScreen);
    },

    // Each label inside its button, clear of the border (a round button's inside its
    // circle): the style's font, made a pixel smaller at a time until the text fits.
    fitLabel: function(button) {
      button.style.fontSize = '';
      var round = button.classList.contains('thumb');
      var size = parseFloat(getComputedStyle(button).fontSize);
      var text = document.createRange();
      text.selectNodeContents(button);
      while (size > 8 && !TV.labelFits(text.getBoundingClientRect(),
                                       button.getBoundingClientRect(), round)) {
        size -= 1;
        button.style.fontSize = size + 'px';
      }
    },

    labelFits: function(text, box, round) {
      var border = 3;  // the 2-pixel border and a pixel of air
      if (!round) {
        return text.left >= box.left + border && text.right <= box.right - border &&
               text.top >= box.top + border && text.bottom <= box.bottom - border;
      }
      var cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
      var r = (Math.min(box.width, box.height) / 2 - border) * 0.9;  // air inside the round
      var dx = Math.max(Math.abs(text.left - cx), Math.abs(text.right - cx));
      var dy = Math.max(Math.abs(text.top - cy), Math.abs(text.bottom - cy));
      return dx * dx + dy * dy <= r * r;
    },

    place: function(element, x, y, width, height) {
      var style = element.style;
      style.left = Math.round(x) + 'px';
      style.top = Math.round(y) + 'px';
      style.width = Math.round(width) + 'px';
      style.height = Math.round(height) + 'px';
    },

    // Full screen on or off; on a phone, landscape where the browser lets the page lock it.
    toggleFullScreen: function() {
      var root = document.documentElement;
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(function() {});
      } else if (root.requestFullscreen) {
        root.requestFullscreen({navigationUI: 'hide'}).then(function() {
          if (TV.touchShown && screen.orientation && screen.orientation.lock) {
            return screen.orientation.lock('landscape');
          }
        }).catch(function() {});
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
    for (var k = 0; k < codeCount; ++k) {
      TV.holders.push(new Set());
    }
    TV.listenToKeys();
    document.addEventListener('pointerdown', TV.onPointerDown);
    document.addEventListener('pointermove', TV.onPointerMove);
    document.addEventListener('pointerup', TV.onPointerUp);
    document.addEventListener('pointercancel', TV.onPointerUp);
    document.addEventListener('click', TV.onClick);
    // No long-press menu on the game, and no selection.
    document.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    document.addEventListener('selectstart', function(e) { e.preventDefault(); });
    var fullScreen = document.getElementById('fullscreen');
    fullScreen.addEventListener('click', TV.toggleFullScreen);
    document.addEventListener('fullscreenchange', function() {
      fullScreen.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
    });
    window.addEventListener('resize', TV.layout);
    TV.touchShown = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
    document.getElementById('controls').hidden = !TV.touchShown;
    TV.layout();
    window.addEventListener('focus', function() {
      TV.focused = TV.hadFocus = true;
      TV.onPauseChange();
    });
    window.addEventListener('blur', function() {
      TV.focused = false;
      TV.releaseAll();  // their key-ups and finger lifts go elsewhere now
      TV.onPauseChange();
    });
    document.addEventListener('visibilitychange', function() {
      TV.hidden = document.visibilityState === 'hidden';
      TV.onPauseChange();
    });
    TV.scripted = Module['keyScript'] !== undefined;
    TV.startWorker();
    window.talvorin = {stats: TV.snapshot};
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
    TV.shown++;
    if (TV.shown === 1 && document.getElementById('cover').hidden) {
      TV.takeOver();  // no title picture shows: Setup's frame is the first
    }
    if (TV.shown === 2) {  // the first frame after Setup's: the title
      TV.takeOver();
      setTimeout(TV.postLater);
      if (Module['onTitleShown']) {
        setTimeout(Module['onTitleShown']);
      }
    }
  },

  web_has_picture_worker__deps: ['$TV'],
  web_has_picture_worker: function() {
    return TV.worker !== null ? 1 : 0;
  },

  web_decode_elsewhere__deps: ['$TV'],
  web_decode_elsewhere: function(image, bytes, size) {
    if (TV.firstPicture === null) {
      TV.firstPicture = image;
      TV.waitingFirst = true;
      TV.post(image, bytes, size);
    } else {
      // The others once the title shows, one a task: copying their files out takes time
      // the start needs. Their bytes stay put while they wait; should one have been decoded
      // here meanwhile, the game refuses its pixels.
      TV.later.push([image, bytes, size]);
    }
  },

  web_wait_for_frame__deps: ['$TV', '$Asyncify'],
  web_wait_for_frame: function() {
    return Asyncify.handleSleep(TV.wait);
  },

  web_fault_in__deps: ['$TV', '$Asyncify'],
  web_fault_in: function(first, firstBytes, second, secondBytes) {
    return Asyncify.handleSleep(function(wakeUp) {
      var blocks = [[first, first + firstBytes], [second, second + secondBytes]];
      function slice() {
        var block = blocks[0], end = Math.min(block[1], block[0] + (1 << 18));
        for (var at = block[0]; at < end; at += 4096) {
          HEAPU8[at] = 0;  // one write a page: the kernel's work is the fault, not the byte
        }
        block[0] = end;
        if (end >= block[1]) {
          blocks.shift();
        }
        if (blocks.length > 0) {
          TV.soon(slice);
        } else {
          wakeUp();
        }
      }
      TV.soon(slice);
    });
  },

  web_yield__deps: ['$TV', '$Asyncify'],
  web_yield: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      TV.soon(function() { wakeUp(); });
    });
  },

  // A picture file from the page (shell.html fetches each once), into the module's file
  // system where the game reads it; 0, or the reason it cannot be had.
  web_await_file__deps: ['$TV', '$Asyncify', '$FS'],
  web_await_file: function(path) {
    var name = UTF8ToString(path);
    if (TV.filesIn[name] && Asyncify.state === Asyncify.State.Normal) {
      return 0;  // read before (the map chips are, at every Setup); not the wake-up's return
    }
    return Asyncify.handleSleep(function(wakeUp) {
      var asked = Module['loadFile'] ? Module['loadFile'](name) :
          Promise.resolve({error: 'the page fetches no files'});
      asked.then(function(got) {
        if (got.bytes) {
          var slash = name.lastIndexOf('/');
          if (slash > 0) {
            FS.mkdirTree(name.slice(0, slash));
          }
          FS.writeFile(name, got.bytes);
          TV.filesIn[name] = true;
        }
        wakeUp(got.bytes ? 0 : allocateUTF8(got.error));
      });
    });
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
