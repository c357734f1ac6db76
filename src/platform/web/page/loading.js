// loading.js -- what the page loads, and how far it has got. The build's files are listed in
// the page (tools/web_site.py's JSON block "site-files"): the game's script, its two wasm
// files, the game's worker, the pictures with the title's first and the end screens last.
// The page itself shows the title's small preview first; loading fetches the title's picture
// once the page has painted and shows it over the preview, in the same place, until the
// game shows its own title; the host (host.js) decides when and where the game starts, and
// fetches the rest where the game runs. Progress counts every byte the game needs, wherever
// it arrives; a load that makes no progress for 15 seconds, before the game plays, says so.
var Loading = (function() {
  var site = JSON.parse(document.getElementById('site-files').textContent);
  var total = 0, arrived = 0, lastNewsAt = performance.now(), done = false;
  ['index.js', GameModule.wasmName()].concat(site.pictures).forEach(function(name) {
    total += site.files[name][1];
  });
  Words.progress(0, total);

  function heard(bytes) {
    arrived += bytes;
    lastNewsAt = performance.now();
    Words.progress(arrived, total);
  }
  var files = SiteFiles(site.files, heard);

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

  // The title picture, decoded by the browser (off this thread where it can) for the cover, a
  // canvas over the game's: only shown, never the game's own pixels.
  var cover = document.getElementById('cover');
  // The title's small preview, which the page asks for first (a preload in its head), drawn
  // into a canvas in the canvas's place as soon as it is here; the browser smooths it as it
  // scales it up.
  var preview = document.getElementById('preview');
  var small = new Image();
  small.onload = function() {
    if (!done && !Words.over()) {
      preview.getContext('2d').drawImage(small, 0, 0);
      preview.hidden = false;
      document.body.dataset.preview = 'shown';
    }
  };
  small.src = document.getElementById('preview-file').href;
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
  function showCover(image) {
    if (done || Words.over()) {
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
    cover.hidden = false;
    document.body.dataset.cover = 'shown';
  }

  // Fetches the title's picture and shows it: a promise of the file ({bytes} or the reason it
  // cannot be had), once it shows or cannot. A picture the browser cannot show is no error
  // here: the game's title comes later, or says what is wrong.
  function showTitle() {
    var title = site.pictures[0];
    return files.file(title).then(function(got) {
      if (!got.bytes) {
        return got;
      }
      return picture(new Blob([got.bytes], {type: 'image/png'})).then(showCover, function() {})
          .then(function() { return got; });
    });
  }

  var watch = setInterval(function() {
    if (done || Words.over()) {
      clearInterval(watch);
    } else if (performance.now() - lastNewsAt > 15000) {
      clearInterval(watch);
      Words.failed('stalled');
    }
  }, 1000);

  return {
    build: site.build,
    // The build's files ({name: [address, size]}), and the pictures in the order to fetch.
    files: site.files,
    pictures: site.pictures,
    later: site.later,
    address: function(name) {
      return site.files[name][0];
    },
    // What this page fetches: the title's picture, and the rest where the game runs here.
    fetcher: files,
    heard: heard,
    painted: painted,
    showTitle: showTitle,
    // The game shows its own title (or has ended or failed): the cover and the watch go.
    gameShown: function() {
      done = true;
      cover.hidden = true;
      delete document.body.dataset.cover;
      cover.width = cover.height = 0;  // its pixels go
      preview.hidden = true;
      delete document.body.dataset.preview;
      preview.width = preview.height = 0;
      Words.gameShown();
    },
    // The game's screen waits for a picture still on its way (an end screen), or no longer.
    gameWaits: Words.waiting,
  };
})();
