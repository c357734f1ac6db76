// Where a sprite's opaque pixels (samples: [dx, dy, r, g, b]) appear on the canvas,
// searched for their top-left corner inside a region; at most 20 places.
function findSprite(samples, x0, y0, w, h, sw, sh) {
  return talvorin.pixels(x0, y0, w, h).then(function(d) {
    var found = [];
    for (var y = 0; y + sh <= h; ++y) {
      for (var x = 0; x + sw <= w; ++x) {
        var k = 0;
        for (; k < samples.length; ++k) {
          var s = samples[k], p = 4 * ((y + s[1]) * w + x + s[0]);
          if (d[p] !== s[2] || d[p + 1] !== s[3] || d[p + 2] !== s[4]) break;
        }
        if (k === samples.length) {
          found.push([x0 + x, y0 + y]);
          if (found.length === 20) return found;
        }
      }
    }
    return found;
  });
}
