// layout.js -- where the picture and the touch controls go, each label inside its button,
// and full screen. The controls show for a touch screen until a key or a pad is used.
var Layout = (function() {
  var touchShown = false;
  var fullScreen = document.getElementById('fullscreen');

  // Where the picture and the controls go (body's data-layout):
  //   bars      landscape, the controls in the black bars beside the picture
  //   over      landscape without room in the bars: translucent over its lower corners
  //   portrait  the picture at the top, the controls below it
  //   keyboard  no touch controls: the picture centred
  function layout() {
    var W = document.documentElement.clientWidth, H = document.documentElement.clientHeight;
    var body = document.body;
    if (!touchShown) {
      body.dataset.layout = 'keyboard';
      place(fullScreen, W - 92, 4, 88, 36);
      return;
    }
    var big = Math.round(Math.max(48, Math.min(96, Math.min(W, H) * 0.17)));
    var gap = function(size) { return Math.max(6, Math.round(size / 9)); };
    var small = function(size) { return Math.max(40, Math.round(size * 0.55)); };
    var pw = Math.min(W, H * 16 / 9), ph = pw * 9 / 16;
    var spots = {};
    var mode = 'over';
    var s, g, m;
    if (H > W) {
      // Below the picture: a row of the screens' buttons, and the thumbs' at the bottom.
      s = Math.min(big, H - ph - small(big) - 3 * gap(big));
      if (s >= 44) {
        mode = 'portrait';
        g = gap(s), m = small(s);
        var w = Math.min(Math.round(s * 1.4), (W - 5 * g) / 4);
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
      s = Math.min(big, Math.floor(bar - 2 * gap(big)));
      g = gap(s), m = small(s);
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
      var x0 = (W - pw) / 2, y0 = (H - ph) / 2;
      s = Math.min(big, Math.floor(ph / 4));
      g = gap(s), m = small(s);
      var w2 = Math.round(s * 1.2);
      spots.Escape = [x0 + g, y0 + g, w2, m];
      spots.End = [x0 + 2 * g + w2, y0 + g, w2, m];
      spots.Enter = [x0 + pw - 2 * g - 2 * w2, y0 + g, w2, m];
      spots.fullscreen = [x0 + pw - g - w2, y0 + g, w2, m];
      spots.ArrowLeft = [x0 + g, y0 + ph - g - s, s, s];
      spots.ArrowRight = [x0 + 2 * g + s, y0 + ph - g - s, s, s];
      spots.ArrowUp = [x0 + pw - 2 * g - 2 * s, y0 + ph - g - s, s, s];
      spots.Space = [x0 + pw - g - s, y0 + ph - g - s, s, s];
    }
    body.dataset.layout = mode;
    document.querySelectorAll('#controls button').forEach(function(button) {
      place.apply(null, [button].concat(spots[button.dataset.code]));
      fitLabel(button);
    });
    place.apply(null, [fullScreen].concat(spots.fullscreen));
    fitLabel(fullScreen);
  }

  // Each label inside its button, clear of the border (a round button's inside its circle):
  // the style's font, scaled down by as much as the label overflows (text grows with its
  // font), then made a pixel smaller at a time until it fits. Each look costs a layout.
  function fitLabel(button) {
    button.style.fontSize = '';
    var round = button.classList.contains('thumb');
    var size = parseFloat(getComputedStyle(button).fontSize);
    var text = document.createRange();
    text.selectNodeContents(button);
    var box = button.getBoundingClientRect(), label = text.getBoundingClientRect();
    if (labelFits(label, box, round)) {
      return;
    }
    var room = round ? (Math.min(box.width, box.height) / 2 - 3) * 0.9 /
                           Math.hypot(label.width / 2, label.height / 2) :
                       Math.min((box.width - 6) / label.width, (box.height - 6) / label.height);
    size = Math.max(8, Math.floor(size * Math.min(1, room)));
    button.style.fontSize = size + 'px';
    while (size > 8 &&
           !labelFits(text.getBoundingClientRect(), button.getBoundingClientRect(), round)) {
      size -= 1;
      button.style.fontSize = size + 'px';
    }
  }

  function labelFits(text, box, round) {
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
  }

  function place(element, x, y, width, height) {
    var style = element.style;
    style.left = Math.round(x) + 'px';
    style.top = Math.round(y) + 'px';
    style.width = Math.round(width) + 'px';
    style.height = Math.round(height) + 'px';
  }

  // Full screen on or off; on a phone, landscape where the browser lets the page lock it.
  function toggleFullScreen() {
    var root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function() {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen({navigationUI: 'hide'}).then(function() {
        if (touchShown && screen.orientation && screen.orientation.lock) {
          return screen.orientation.lock('landscape');
        }
      }).catch(function() {});
    }
  }

  return {
    // The game has started: its controls, for a touch screen.
    start: function() {
      fullScreen.addEventListener('click', toggleFullScreen);
      document.addEventListener('fullscreenchange', function() {
        fullScreen.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
      });
      addEventListener('resize', layout);
      touchShown = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
      document.getElementById('controls').hidden = !touchShown;
      layout();
    },
    // Touch controls on (a finger touched the page) or off (a key or a pad was used).
    showTouch: function(shown) {
      if (touchShown !== shown) {
        touchShown = shown;
        document.getElementById('controls').hidden = !shown;
        layout();
      }
    },
  };
})();
