// What search engines and screen readers look for, and which controls show: one <main>,
// the canvas in it, a description, words for a browser without scripts, the touch
// controls hidden or not, the page's layout, whether the full-screen button shows.
function pageOutline() {
  return [document.querySelectorAll('main').length,
          document.querySelector('main #screen') !== null,
          document.querySelector('meta[name=description]').content.length > 50,
          document.querySelector('noscript').textContent.trim().length > 0,
          document.getElementById('controls').hidden, document.body.dataset.layout,
          document.getElementById('fullscreen').getClientRects().length];
}
