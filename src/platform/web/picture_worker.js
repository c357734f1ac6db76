// picture_worker.js (--post-js of picture_worker.cpp's module) -- the worker's side of
// decoding. The page posts {image, bytes} (a PNG file) and the worker answers
// {image, width, height, pixels} (0xAARRGGBB words, the buffer transferred) or
// {image, error}, one picture at a time, in the order they came. The page may first post
// {early: bytes} (the title's file, which it has fetched): that is decoded at once, while the
// game itself is still loading, and a later picture with exactly its bytes is answered with
// those pixels.
// The page hands each pixel buffer back once it has copied it ({spare: buffer}), and the
// next picture of that size goes out in it: a fresh buffer's pages each cost the kernel a
// fault when first written, about 2,000 of them for a whole screen.
(function() {
  var ready = new Promise(function(resolve) {
    Module['onRuntimeInitialized'] = resolve;
  });
  var queue = ready;  // every message waits for the ones before it
  var early = null;   // {bytes, answer} of the file decoded early
  var spares = [];    // pixel buffers back from the page

  function pixelBuffer(from, size) {
    var at = spares.findIndex(function(buffer) { return buffer.byteLength === size; });
    var buffer = at >= 0 ? spares.splice(at, 1)[0] : new ArrayBuffer(size);
    new Uint8Array(buffer).set(HEAPU8.subarray(from, from + size));
    return buffer;
  }

  function decode(bytes) {
    var at = _worker_input(bytes.length);
    if (at === 0) {
      return {error: 'the file is too large'};
    }
    HEAPU8.set(bytes, at);
    if (!_worker_decode()) {
      return {error: UTF8ToString(_worker_error())};
    }
    var width = _worker_width(), height = _worker_height();
    var pixels = pixelBuffer(_worker_pixels(), width * height * 4);
    _worker_done();
    return {width: width, height: height, pixels: pixels};
  }

  function same(a, b) {
    if (a.length !== b.length) {
      return false;
    }
    for (var i = 0; i < a.length; ++i) {
      if (a[i] !== b[i]) {
        return false;
      }
    }
    return true;
  }

  function decodeEarly(buffer) {
    var bytes = new Uint8Array(buffer);
    early = {bytes: bytes, answer: decode(bytes)};
  }

  function answer(message) {
    var bytes = new Uint8Array(message.bytes);
    var result;
    if (early !== null && early.answer.pixels && same(early.bytes, bytes)) {
      result = early.answer;
      early = null;
    } else {
      result = decode(bytes);
    }
    result.image = message.image;
    postMessage(result, result.pixels ? [result.pixels] : []);
  }

  self.onmessage = function(event) {
    var message = event.data;
    if (message.spare !== undefined) {
      spares.push(message.spare);
      return;
    }
    queue = queue.then(function() {
      return message.early !== undefined ? decodeEarly(message.early) : answer(message);
    });
  };
})();
