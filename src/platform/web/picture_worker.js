// picture_worker.js (--post-js of picture_worker.cpp's module) -- the worker's
// side of decoding: the page posts {image, bytes} (a PNG file), the worker answers
// {image, width, height, pixels} (0xAARRGGBB words, the buffer transferred) or
// {image, error}, one picture at a time, in the order they came.
(function() {
  var queue = [];
  var ready = false;

  function decode(message) {
    var bytes = new Uint8Array(message.bytes);
    var at = _worker_input(bytes.length);
    if (at === 0) {
      postMessage({image: message.image, error: 'the file is too large'});
      return;
    }
    HEAPU8.set(bytes, at);
    if (!_worker_decode()) {
      postMessage({image: message.image, error: UTF8ToString(_worker_error())});
      return;
    }
    var width = _worker_width(), height = _worker_height(), from = _worker_pixels();
    var pixels = HEAPU8.slice(from, from + width * height * 4).buffer;
    _worker_done();
    postMessage({image: message.image, width: width, height: height, pixels: pixels}, [pixels]);
  }

  Module['onRuntimeInitialized'] = function() {
    ready = true;
    while (queue.length > 0) {
      decode(queue.shift());
    }
  };
  self.onmessage = function(event) {
    if (ready) {
      decode(event.data);
    } else {
      queue.push(event.data);
    }
  };
})();
