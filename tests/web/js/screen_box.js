// Where the canvas is on the page, the page's background, and how high the page scrolls:
// [left, top, width, height, background, scroll height].
function screenBox() {
  var r = document.getElementById('screen').getBoundingClientRect();
  return [r.left, r.top, r.width, r.height, getComputedStyle(document.body).backgroundColor,
          document.scrollingElement.scrollHeight];
}
