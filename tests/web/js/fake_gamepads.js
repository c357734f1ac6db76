// A stand-in for the Gamepad API: navigator.getGamepads() answers window.fakePads, which the
// test sets with setPad(index, pressed buttons, left stick x, right trigger) or unplugs with
// setPad(index, null); the page's own polling reads it, as it would a real pad.
function fakeGamepads() {
  window.fakePads = [];
  Object.defineProperty(navigator, 'getGamepads', {
    configurable: true, value: function() { return window.fakePads.slice(); }});
  window.setPad = function(index, pressed, stick, trigger) {
    if (pressed === null) { window.fakePads[index] = null; return; }
    var buttons = [];
    for (var i = 0; i < 17; ++i) {
      var down = pressed.indexOf(i) >= 0;
      buttons.push({pressed: down, touched: down, value: down ? 1 : 0});
    }
    buttons[7] = {pressed: trigger > 0, touched: trigger > 0, value: trigger};
    window.fakePads[index] = {id: 'test pad', index: index, connected: true, mapping: 'standard',
                              axes: [stick, 0, 0, 0], buttons: buttons, timestamp: 0};
  };
}
