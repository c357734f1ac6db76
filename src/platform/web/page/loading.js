// loading.js -- the page's loading. data-build names this build and data-pictures lists
// its pictures, the title's first, with their sizes (tools/web_site.py). The page fetches
// the title's picture first, alone, and shows it over the canvas, in the same place, until
// the game shows its own title; then the game starts (host.js), and its other pictures are
// fetched once each where it runs (picture_files.js). Keys pressed meanwhile are kept for
// the game. Progress shows from the start; a load that makes no progress for 15 seconds, or
// whose script cannot be had, says so and offers to try again.
var Loading = (function() {
  var root = document.documentElement, build = root.dataset.build;
  var sizes = {}, order = [], total = 0, arrived = 0;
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

  // Every picture, fetched once (picture_files.js), here or by the game's worker; the
  // progress bar counts their bytes.
  function heard(bytes) {
    arrived += bytes;
    lastNewsAt = performance.now();
    progress.value = arrived;
  }
  var pictures = PictureFiles(sizes, named, heard);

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
  // game (host.js), which has its other pictures fetched.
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
  var titleFile = order.length > 0 ? painted.then(function() {
    Host.prepare();  // the game's worker, where it runs there, readied meanwhile
    return pictures.file(order[0]);
  }) : Promise.resolve({});
  var titleShown = titleFile.then(function(got) {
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
    named: named,
    build: build,
    // The pictures' sizes, and the title's name and its fetch.
    sizes: sizes,
    title: order[0],
    titleFile: titleFile,
    // The game's pictures, where the game runs on this thread: all asked for from now on
    // (the title's is in), each the game's to keep once it takes it.
    fetchOthers: function() {
      order.slice(1).forEach(pictures.file);
    },
    take: function(name) {
      return pictures.take(name);
    },
    // Bytes of pictures arrived where the game fetches them (its worker).
    heard: heard,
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
  };
})();
