// A display of `hz` refreshes a second: requestAnimationFrame callbacks run on a timer with
// timestamps on the refresh grid; a refresh missed while the page was busy is skipped, as a
// real display skips it. (Headless Chromium itself refreshes at 60 Hz.)
function simulatedDisplay(hz) {
  var period = 1000 / hz, queue = [], k = Math.floor(performance.now() / period);
  window.requestAnimationFrame = function(callback) { queue.push(callback); return queue.length; };
  (function refresh() {
    var due = queue;
    queue = [];
    k = Math.max(k + 1, Math.floor(performance.now() / period));
    due.forEach(function(callback) { callback(k * period); });
    setTimeout(refresh, Math.max(0, (k + 1) * period - performance.now()));
  })();
}
