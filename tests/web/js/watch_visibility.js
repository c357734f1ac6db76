// What the game shows once it has been told that the tab is hidden, and again when the tab
// shows before it is told to go on: window.seen, [[visibility, frames, a signature of the
// whole canvas]] (null until its look has come back). The page tells the game from its own
// listener on the document, and the worker runs frames as soon as it hears, so the second
// look is asked for on the way down to the document (window, capture), ahead of that.
function watchVisibility() {
  var seen = window.seen = [];
  function signature(d) {
    var words = new Int32Array(d.buffer), h = 0;
    for (var i = 0; i < words.length; ++i) h = (Math.imul(h, 31) + words[i]) | 0;
    return h;
  }
  function look() {
    var state = document.visibilityState, at = seen.length;
    seen.push(null);
    Promise.all([talvorin.stats(), talvorin.pixels(0, 0, 1920, 1080)]).then(function(got) {
      seen[at] = [state, got[0].frames, signature(got[1])];
    });
  }
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'hidden') look();
  });
  addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'visible') look();
  }, true);
}
