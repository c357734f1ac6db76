// loading.js -- the page's loading. data-build names this build and data-pictures lists
// its pictures, the title's first, with their sizes (tools/web_site.py). Every picture is
// fetched once, whoever asks for it (the game, through host.js, or the title shown here): the
// title's at once, the others once it is in. The title picture covers the canvas, in the
// same place, until the game shows its own title; keys pressed meanwhile are kept for the
// game. Progress shows from the start; a load that makes no progress for 15 seconds, or
// whose script cannot be had, says so and offers to try again.
var Loading = (function() {
  var root = document.documentElement, build = root.dataset.build;
  var sizes = {}, order = [], files = {}, total = 0, arrived = 0;
  var lastNewsAt = performance.now(), over = false, started = false;
  (root.dataset.pictures || '').split(' ').forEach(function(entry) {
    var at = entry.lastIndexOf(':');
    if (at > 0 && +entry.slice(at + 1) > 0) {
      order.push(entry.slice(0, at));
      sizes[entry.slice(0, at)] = +entry.slice(at + 1);
      total += +entry.slice(at + 1);
    }
  });
  var progress = document.getElementById('progress');
  progress.max = Math.max(1, total);

  function named(name) {
    return name + (build ? '?v=' + build : '');
  }

  function say(text, state, retry) {
    document.getElementById('saying').textContent = text;
    progress.hidden = true;
    document.getElementById('retry').hidden = !retry;
    document.getElementById('message').hidden = false;
    document.body.dataset.state = state;
  }

  function fail(why) {
    if (!over) {
      over = true;
      say('The game could not load: ' + why +
          '\nCheck the connection, then try again.', 'error', true);
    }
  }

  // A picture's bytes, read as they arrive into room for exactly the build's size: a file
  // that turns out longer or shorter is not this build's, and nothing grows past it.
  function read(size, response) {
    if (!response.ok) {
      return {error: 'the download failed (HTTP ' + response.status + ')'};
    }
    var bytes = new Uint8Array(size), got = 0;
    function take(part) {
      if (got + part.length > size) {
        return false;
      }
      bytes.set(part, got);
      got += part.length;
      arrived += part.length;
      lastNewsAt = performance.now();
      progress.value = arrived;
      return true;
    }
    function verdict() {
      return got === size ? {bytes: bytes} :
          {error: 'the download ended after ' + got + ' of its ' + size + ' bytes'};
    }
    var tooLong = {error: 'the download is longer than the ' + size + ' bytes it should have'};
    if (!response.body || !response.body.getReader) {
      return response.arrayBuffer().then(function(buffer) {
        return take(new Uint8Array(buffer)) ? verdict() : tooLong;
      });
    }
    var reader = response.body.getReader();
    function next() {
      return reader.read().then(function(step) {
        if (step.done) {
          return verdict();
        }
        if (!take(step.value)) {
          reader.cancel();
          return tooLong;
        }
        return next();
      });
    }
    return next();
  }

  // {bytes} or {error}: the one fetch of a picture of this build. The title's goes first,
  // alone: the others are asked for once it shows, whoever asks for them before.
  var titleShown = null;
  function file(name) {
    if (!files[name]) {
      var turn = name === order[0] ? Promise.resolve() : titleShown;
      files[name] = !sizes[name] ? Promise.resolve({error: 'no such file'}) :
          turn.then(function() {
            return fetch(named(name));
          }).then(function(response) {
            return read(sizes[name], response);
          }).catch(function() {
            return {error: 'the download did not finish (the network is gone?)'};
          });
    }
    return files[name];
  }

  // An upright touch screen puts the picture at the top, its controls below it (talvorin.js
  // lays them out once the game starts): the title picture goes there from the first.
  var touch = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  if (touch && innerHeight > innerWidth) {
    document.body.dataset.layout = 'portrait';
  }

  // The title picture, decoded by the browser (off this thread where it can) for the
  // cover, a canvas over the game's: only shown, never the game's own pixels.
  var cover = document.getElementById('cover');
  function picture(blob) {
    if (window.createImageBitmap) {
      return createImageBitmap(blob);
    }
    return new Promise(function(resolve, reject) {
      var image = new Image();
      image.onload = function() { resolve(image); };
      image.onerror = reject;
      image.src = URL.createObjectURL(blob);
    });
  }
  // The title's picture is asked for once the page has shown its words (its first paint):
  // nothing holds those up. Then, with nothing in the way of the title (on a slow network,
  // its bytes have the link to themselves; on a fast one, the page its time to show it): the
  // game (host.js) and the other pictures.
  var painted = new Promise(function(resolve) {
    setTimeout(resolve, 500);  // a page not painted (a background tab) waits no longer
    if (window.PerformanceObserver &&
        (PerformanceObserver.supportedEntryTypes || []).indexOf('paint') >= 0) {
      new PerformanceObserver(function() { setTimeout(resolve); })
          .observe({type: 'paint', buffered: true});
    } else {
      setTimeout(resolve);
    }
  });
  var titleFile = order.length > 0 ? painted.then(function() { return file(order[0]); }) :
      Promise.resolve({});
  titleShown = titleFile.then(function(got) {
    if (!got.bytes || over || started) {
      return;
    }
    return picture(new Blob([got.bytes], {type: 'image/png'})).then(function(image) {
      if (!started && !over) {
        // A bitmap handed to the canvas as it is: nothing drawn on this thread.
        var bitmap = window.ImageBitmap && image instanceof ImageBitmap &&
            image.width === 1920 && image.height === 1080 && cover.getContext('bitmaprenderer');
        if (bitmap) {
          bitmap.transferFromImageBitmap(image);
        } else {
          cover.getContext('2d', {alpha: false}).drawImage(image, 0, 0, 1920, 1080);
        }
        cover.hidden = false;
        document.body.dataset.cover = 'shown';
      }
    }, function() {});  // a picture the browser cannot show: the game's title comes later
  });
  Promise.all([titleFile, titleShown]).then(function() {
    if (build) {
      Host.start();
    }
    order.slice(1).forEach(file);
  });

  var watch = setInterval(function() {
    if (over || started) {
      clearInterval(watch);
    } else if (performance.now() - lastNewsAt > 15000) {
      clearInterval(watch);
      fail('nothing has arrived for 15 seconds.');
    }
  }, 1000);
  document.getElementById('retry').addEventListener('click', function() {
    location.reload();
  });

  // Keys pressed before the game listens, in order, for it to take when it starts.
  var early = [];
  function keep(event) {
    if (!event.repeat && !event.ctrlKey && !event.altKey && !event.metaKey) {
      early.push([event.code, event.type === 'keydown']);
    }
  }
  addEventListener('keydown', keep);
  addEventListener('keyup', keep);

  return {
    file: file,
    named: named,
    // The game listens from now on: the keys kept so far, and no more keeping.
    takeEarlyKeys: function() {
      removeEventListener('keydown', keep);
      removeEventListener('keyup', keep);
      var keys = early;
      early = [];
      return keys;
    },
    coverShown: function() {
      return !cover.hidden;
    },
    // The game shows its own title (or has ended or failed): the cover and the watch go.
    gameShown: function() {
      started = true;
      cover.hidden = true;
      delete document.body.dataset.cover;
      cover.width = cover.height = 0;  // its pixels go
    },
    fail: fail,
    say: say,
    build: build,
  };
})();
