// input.js -- the keyboard, the touch controls and gamepads, handed to the game (host.js) as
// its keys: {key: [index, down]} by the game's key table, {release} when the page loses them
// all, {pads: [...]} when what the pads hold changes.
var Input = (function() {
  var codes = [];         // KeyboardEvent.code of the game's keys, in key-table order
  // Every key has its holders: the keyboard and each finger (pointer) on its button. The
  // game hears a key go down when its first holder comes and up when the last one goes,
  // through the same message as the keyboard's, so taps latch alike.
  var holders = [];
  var pointers = {};      // pointerId -> the key index under that finger, or -1
  var padsSent = '[]';    // what the pads held when last handed over
  // Keys pressed and let go before the game listens, in order ([code, down]), for it to take
  // when it starts; null from then on. The one queue of keys from before the game's start:
  // emptied when the page loses the focus, since the key-ups go elsewhere then.
  var early = [];

  function hold(index, holder, down) {
    var keyHolders = holders[index];
    var was = keyHolders.size;
    if (down) {
      keyHolders.add(holder);
    } else {
      keyHolders.delete(holder);
    }
    if (was === 0 && keyHolders.size > 0) {
      Host.send({key: [index, true]});
    } else if (was > 0 && keyHolders.size === 0) {
      Host.send({key: [index, false]});
    }
  }

  function onKey(event, down) {
    if (early !== null) {
      if (!event.repeat && !event.ctrlKey && !event.altKey && !event.metaKey) {
        early.push([event.code, down]);
      }
      return;
    }
    var index = codes.indexOf(event.code);
    if (index < 0 || (down && (event.ctrlKey || event.altKey || event.metaKey))) {
      return;  // not the game's, or a browser shortcut
    }
    event.preventDefault();  // no scrolling, no other reaction of the page
    if (down) {
      Layout.showTouch(false);  // a keyboard player
    }
    if (!(down && event.repeat)) {
      hold(index, 'keyboard', down);
    }
  }

  // The game key of the control at a point of the page, or -1.
  function keyAt(x, y) {
    var element = document.elementFromPoint(x, y);
    var button = element && element.closest ? element.closest('button[data-code]') : null;
    return button ? codes.indexOf(button.dataset.code) : -1;
  }

  function buttonOf(event) {
    return event.target.closest ? event.target.closest('button[data-code]') : null;
  }

  function onPointerDown(event) {
    if (event.pointerType !== 'mouse') {
      Layout.showTouch(true);
    }
    var button = buttonOf(event);
    if (button === null) {
      return;
    }
    event.preventDefault();  // no focus, no selection, no emulated mouse events
    var index = codes.indexOf(button.dataset.code);
    pointers[event.pointerId] = index;
    hold(index, event.pointerId, true);
  }

  // A finger sliding from one button to another takes its key along; off the buttons, it
  // holds nothing until it slides onto one again.
  function onPointerMove(event) {
    var was = pointers[event.pointerId];
    if (was === undefined) {
      return;
    }
    var now = keyAt(event.clientX, event.clientY);
    if (now !== was) {
      if (was >= 0) {
        hold(was, event.pointerId, false);
      }
      if (now >= 0) {
        hold(now, event.pointerId, true);
      }
      pointers[event.pointerId] = now;
    }
  }

  function onPointerUp(event) {
    var was = pointers[event.pointerId];
    if (was === undefined) {
      return;
    }
    delete pointers[event.pointerId];
    if (was >= 0) {
      hold(was, event.pointerId, false);
    }
  }

  // A button pressed without a pointer (a screen reader, a switch): one tap of its key.
  function onClick(event) {
    var button = buttonOf(event);
    if (button !== null && event.detail === 0) {
      var index = codes.indexOf(button.dataset.code);
      hold(index, 'click', true);
      hold(index, 'click', false);
    }
  }

  function padButtonHeld(buttons, index) {
    var button = buttons[index];
    return button !== undefined && button !== null && (button.pressed || button.value > 0.5);
  }

  // Gamepads with the standard layout, read at every display refresh (so a quick press
  // between two frames is still seen) and handed to the game when what they hold changes;
  // the game's pad rule is the desktop's. A pad plugged in or out is simply there or not.
  function readPads() {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var read = [], pressed = false;
    for (var i = 0; i < pads.length; ++i) {
      var pad = pads[i];
      if (!pad || !pad.connected || pad.mapping !== 'standard') {
        continue;
      }
      var b = pad.buttons, held = padButtonHeld;
      // Bits as web_pad reads them (web_backend.cpp).
      var bits = (held(b, 0) ? 1 : 0) | (held(b, 1) ? 2 : 0) | (held(b, 2) ? 4 : 0) |
                 (held(b, 9) ? 8 : 0) | (held(b, 8) ? 16 : 0) | (held(b, 12) ? 32 : 0) |
                 (held(b, 14) ? 64 : 0) | (held(b, 15) ? 128 : 0);
      var stick = Math.max(-1, Math.min(1, +pad.axes[0] || 0));
      var trigger = b[7] ? Math.max(0, Math.min(1, +b[7].value || 0)) : 0;
      read.push([Math.round(stick * 32767), Math.round(trigger * 32767), bits]);
      pressed = pressed || bits !== 0;
    }
    var text = JSON.stringify(read);
    if (text !== padsSent) {
      padsSent = text;
      Host.send({pads: read});
    }
    if (pressed) {
      Layout.showTouch(false);  // a pad player
    }
  }

  // The page lost the focus: key-ups and finger lifts go elsewhere now.
  function releaseAll() {
    if (early !== null) {
      early = [];
      return;
    }
    holders.forEach(function(keyHolders) { keyHolders.clear(); });
    pointers = {};
    padsSent = '';  // pads still held are handed over again at the next reading
    Host.send({release: true});
  }

  addEventListener('keydown', function(e) { onKey(e, true); });
  addEventListener('keyup', function(e) { onKey(e, false); });
  addEventListener('blur', releaseAll);

  return {
    // The game has started with these keys: from now on the page's keys are its, beginning
    // with those pressed while it loaded.
    start: function(gameCodes) {
      codes = gameCodes;
      holders = codes.map(function() { return new Set(); });
      var kept = early;
      early = null;
      kept.forEach(function(key) {
        var index = codes.indexOf(key[0]);
        if (index >= 0) {
          Layout.showTouch(false);  // a keyboard player
          hold(index, 'keyboard', key[1]);
        }
      });
      document.addEventListener('pointerdown', onPointerDown);
      document.addEventListener('pointermove', onPointerMove);
      document.addEventListener('pointerup', onPointerUp);
      document.addEventListener('pointercancel', onPointerUp);
      document.addEventListener('click', onClick);
      // No long-press menu on the game, and no selection.
      document.addEventListener('contextmenu', function(e) { e.preventDefault(); });
      document.addEventListener('selectstart', function(e) { e.preventDefault(); });
    },
    readPads: readPads,
  };
})();
