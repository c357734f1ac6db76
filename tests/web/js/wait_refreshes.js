// Resolves after `count` display refreshes of the page.
function waitRefreshes(count) {
  var left = count;
  return new Promise(function(resolve) {
    (function next() {
      if (left-- <= 0) {
        resolve(true);
      } else {
        requestAnimationFrame(next);
      }
    })();
  });
}
