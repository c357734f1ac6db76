// Records, for every key pressed in the page, whether the game took its default away:
// window.prevented, {code: defaultPrevented}.
function recordPrevented() {
  window.prevented = {};
  window.addEventListener('keydown', function(e) {
    window.prevented[e.code] = e.defaultPrevented;
  });
}
