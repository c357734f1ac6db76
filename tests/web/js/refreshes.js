// The next `count` refreshes at `hz` of the display the test makes (a page with
// window.talvorinTestDisplay): {frames: how many frames they ran}; null while the game
// waits for no refresh (it is still starting, or paused).
function refreshes(hz, count) {
  return talvorin.refresh(hz, count).then(function(frames) {
    return frames === null ? null : {frames: frames};
  });
}
