// Every button shown, by its accessible label: where it is and where its label's text is;
// where the picture is, the page's layout, its zoom, its scroll and its size.
function controls() {
  var found = {};
  document.querySelectorAll('button').forEach(function(b) {
    var r = b.getBoundingClientRect();
    if (b.getClientRects().length) found[b.getAttribute('aria-label')] = [r.left, r.top, r.right, r.bottom];
  });
  var labels = {};
  document.querySelectorAll('button').forEach(function(b) {
    if (!b.getClientRects().length) return;
    var text = document.createRange();
    text.selectNodeContents(b);
    var t = text.getBoundingClientRect();
    labels[b.getAttribute('aria-label')] = [t.left, t.top, t.right, t.bottom];
  });
  var r = document.getElementById('screen').getBoundingClientRect();
  return {controls: found, labels: labels, picture: [r.left, r.top, r.right, r.bottom],
          layout: document.body.dataset.layout, scale: visualViewport.scale,
          scroll: [scrollX, scrollY], size: [innerWidth, innerHeight]};
}
