// Records the page's touch events (with every finger down and the ones that changed, as
// [x, y]s sorted by x) and its pointer downs and ups, in order: window.seen.
function recordTouches() {
  window.seen = [];
  function at(list) {
    return Array.prototype.map.call(list, function(t) { return [t.clientX, t.clientY]; })
        .sort(function(a, b) { return a[0] - b[0]; });
  }
  ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(kind) {
    addEventListener(kind, function(e) {
      window.seen.push([e.type, at(e.touches), at(e.changedTouches)]);
    });
  });
  ['pointerdown', 'pointerup'].forEach(function(kind) {
    addEventListener(kind, function(e) {
      window.seen.push([e.type, e.pointerType, e.isPrimary, [e.clientX, e.clientY]]);
    });
  });
}
