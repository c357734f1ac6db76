// What the canvas shows, asked of the game wherever it runs (the page's thread or its
// worker): RGBA bytes of a part of it, row by row, in base64.
function readCanvas(x, y, width, height) {
  return talvorin.pixels(x, y, width, height).then(function(d) {
    var s = '';
    for (var i = 0; i < d.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    }
    return btoa(s);
  });
}
