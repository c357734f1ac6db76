// A stand-in for a canvas whose drawing fails: the game stops in its first frame.
function brokenCanvas() {
  ['CanvasRenderingContext2D', 'OffscreenCanvasRenderingContext2D'].forEach(function(name) {
    if (self[name]) {
      self[name].prototype.putImageData = function() { throw new Error('a canvas that fails'); };
    }
  });
}
