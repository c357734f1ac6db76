// A display whose refreshes the test makes, with their timestamps: the game's display
// refreshes (requestAnimationFrame, wherever it runs) wait until talvorin.refresh(hz, count)
// (refreshes.js) runs them, all in one go where the game runs: nothing can come between
// them.
function fakeDisplay() {
  window.talvorinTestDisplay = true;
}
