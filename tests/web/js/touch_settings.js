// What keeps a touch on the picture from doing what it would on a page: whether a context
// menu's default is taken away, the page's touch-action and user-select, what is selected,
// and the viewport's settings.
function touchSettings() {
  var e = new MouseEvent('contextmenu', {bubbles: true, cancelable: true});
  document.getElementById('screen').dispatchEvent(e);
  var s = getComputedStyle(document.documentElement);
  return [e.defaultPrevented, s.touchAction, s.userSelect, getSelection().toString(),
          document.querySelector('meta[name=viewport]').content];
}
