// loading.js -- what the page loads, and how far it has got. The build's files are listed in
// the page (tools/web_site.py's JSON block "site-files"): the game's script, its two wasm
// files, the game's worker, and the pictures in the order they are fetched: play's first,
// then the title's, then the end screens. The page itself shows the title's small preview
// first, in the canvas's place, and keeps the title there (the preview, or the full picture
// once it has come) until the game's own title frame shows the title picture, so that the
// player sees the title throughout and nothing moves when the game's frame takes over. The
// host (host.js) decides when and where the game starts, and fetches the game's files where
// the game runs. Progress counts every byte the game needs, wherever it arrives; a load that
// makes no progress for 15 seconds, before the game plays, says so. Every file fetched here
// and in the game's worker goes into the service worker's cache as it comes (site_files.js),
// the preview and the worker's own script too, which the page fetches itself for that.
var Loading = (function() {
  var site = JSON.parse(document.getElementById('site-files').textContent);
  var total = 0, arrived = 0, lastNewsAt = performance.now();
  ['index.js', GameModule.wasmName()].concat(site.pictures).forEach(function(name) {
    total += site.files[name][1];
  });
  Words.progress(0, total);
  // Whole addresses, the same wherever a file is asked for (here, or in the game's worker).
  Object.keys(site.files).forEach(function(name) {
    site.files[name][0] = new URL(site.files[name][0], document.baseURI).href;
  });
  // The service worker's cache of this build (sw.js), which the page and the game's worker
  // fill with what they fetch, so that the worker fetches only the rest: none where there
  // will be no service worker to keep it (or tidy it away).
  var cache = navigator.serviceWorker && site.build ? 'talvorin-' + site.build : null;

  function heard(bytes) {
    arrived += bytes;
    lastNewsAt = performance.now();
    Words.progress(arrived, total);
  }
  var files = SiteFiles(site.files, heard, cache);
  // The page's own files (the title's preview, the game's worker), which the progress does
  // not count.
  var ownFiles = SiteFiles(site.files, function() {}, cache);

  // An upright touch screen puts the picture at the top, its controls below it (layout.js
  // lays them out once the game starts): the title picture goes there from the first.
  var touch = navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches;
  if (touch && innerHeight > innerWidth) {
    document.body.dataset.layout = 'portrait';
  }

  // The page has shown its words (its first paint): nothing fetched holds those up.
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

  // The title's small preview, which the page asks for first (a script in its head), drawn
  // into a canvas in the canvas's place as soon as it is here; the browser smooths it as it
  // scales it up. The full title picture, once it has come (while the game's title frame
  // still waits for it), is decoded by the browser (off this thread where it can) into the
  // cover, a canvas over that: only shown, never the game's own pixels.
  var preview = document.getElementById('preview');
  var cover = document.getElementById('cover');
  var previewDrawn = false, coverDrawn = false;
  // Whether the page holds the title over the canvas: until the game's title frame shows the
  // title picture, and again whenever the game's title screen waits for it (back from play
  // before it has come). Its pixels go once the title has come and the game shows it.
  var holding = true, titleCame = false, gone = false;
  var ready = false;  // the game's title frame has shown: it plays
  // (Fetched, not an <img>'s: its answer goes into the cache too.)
  ownFiles.adopt('preview.webp', window.previewAnswer).then(function(got) {
    return got.bytes && picture(new Blob([got.bytes], {type: 'image/webp'}));
  }).then(function(small) {
    if (small && !gone) {
      preview.width = small.width;
      preview.height = small.height;
      preview.getContext('2d').drawImage(small, 0, 0);
      previewDrawn = true;
      hold(holding);
    }
  }, function() {});  // a browser without WebP: the line alone until the game's title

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

  function drawCover(image) {
    if (gone) {
      return;
    }
    // A bitmap handed to the canvas as it is: nothing drawn on this thread.
    var bitmap = window.ImageBitmap && image instanceof ImageBitmap && image.width === 1920 &&
        image.height === 1080 && cover.getContext('bitmaprenderer');
    if (bitmap) {
      bitmap.transferFromImageBitmap(image);
    } else {
      cover.getContext('2d', {alpha: false}).drawImage(image, 0, 0, 1920, 1080);
    }
    coverDrawn = true;
    hold(holding);
  }

  // The page's title over the canvas, or not: the full picture where it has it, else the
  // preview.
  function hold(on) {
    holding = on && !gone;
    var body = document.body;
    preview.hidden = !(holding && previewDrawn && !coverDrawn);
    cover.hidden = !(holding && coverDrawn);
    if (preview.hidden) {
      delete body.dataset.preview;
    } else {
      body.dataset.preview = 'shown';
    }
    if (cover.hidden) {
      delete body.dataset.cover;
    } else {
      body.dataset.cover = 'shown';
    }
    if (!holding && (titleCame || gone)) {
      gone = true;  // never needed again: the game has the title, or has stopped
      cover.width = cover.height = 0;  // their pixels go
      preview.width = preview.height = 0;
    }
  }

  // The title's picture has come where the game runs (a Blob of its bytes), or cannot be had
  // (null). A picture the browser cannot show is no error here: the game's title comes, or
  // draws as a missing picture.
  function titleArrived(blob) {
    titleCame = true;
    if (!holding || !blob) {
      hold(holding);
      return;
    }
    picture(blob).then(drawCover, function() {});
  }

  // The game's `count`-th frame is on the canvas, drawing these pictures still on their way:
  // from its title frame on it plays; the page holds its title over a frame that waits for
  // the title, and says "Loading…" over one that waits for another picture.
  function frameShown(count, waiting) {
    var title = site.title;
    if (count >= 2 && !ready) {
      ready = true;
      Words.gameShown();
    }
    Words.waiting(waiting.some(function(name) { return name !== title; }));
    hold(count < 2 || waiting.indexOf(title) >= 0);
  }

  var watch = setInterval(function() {
    if (ready || Words.over()) {
      clearInterval(watch);
    } else if (performance.now() - lastNewsAt > 15000) {
      clearInterval(watch);
      Words.failed('stalled');
    }
  }, 1000);

  return {
    build: site.build,
    // The build's files ({name: [address, size]}), the pictures in the order to fetch, the
    // title's, and those play does not wait for.
    files: site.files,
    pictures: site.pictures,
    title: site.title,
    later: site.later,
    address: function(name) {
      return site.files[name][0];
    },
    // What this page fetches: the game's files where the game runs here.
    fetcher: files,
    cache: cache,
    // The address of the game's worker's script (a blob: of its bytes, fetched here so that
    // its answer goes into the cache), or null where it cannot be had.
    workerScript: function() {
      return ownFiles.whole('game_worker.js').then(function(got) {
        return got.bytes ?
            URL.createObjectURL(new Blob([got.bytes], {type: 'text/javascript'})) : null;
      });
    },
    // A promise that what the page has put into the cache is in.
    stored: function() {
      return Promise.all([files.stored(), ownFiles.stored()]);
    },
    heard: heard,
    painted: painted,
    titleArrived: titleArrived,
    frameShown: frameShown,
    // Whether the page's title covers the canvas.
    holding: function() {
      return holding;
    },
    // The game has ended or failed: the page's title goes, and the watch.
    stopped: function() {
      ready = true;
      gone = true;
      hold(false);
    },
  };
})();
