// Whether the element the CSS selector finds is laid out and visible.
function shown(selector) {
  var e = document.querySelector(selector);
  return e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden';
}
