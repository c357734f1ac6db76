// A script's body run with `args` in the realm of the frame the CSS selector finds, from
// the page around it (switching into the frame would give it the focus in some engines).
function inFrame(selector, script, args) {
  var w = document.querySelector(selector).contentWindow;
  return w.Function(script).apply(w, args);
}
